// The outside programs on Windows: the system's own program started by its name
// with the file as its one argument; where that program is gone, the program
// Windows has for the file's type; where there is none either, a message that
// names the file. The stand-in program records what it was given.

#include <gtest/gtest.h>
#include <windows.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "fs/kemdra_error.h"
#include "window/system_launcher.h"

namespace {

// An environment variable for the length of one test.
class EnvironmentScope {
  public:
    EnvironmentScope(const char* name, const QByteArray& value)
        : name_(name), saved_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~EnvironmentScope() { qputenv(name_, saved_); }

  private:
    const char* name_;
    QByteArray saved_;
};

// A file type of the test's own, opened by the stand-in program, and removed
// again. Written through HKEY_CLASSES_ROOT, which Wine reads; where that needs
// an administrator, for the current user.
class FileType {
  public:
    FileType(const QString& suffix, const QString& program) : suffix_(suffix) {
        const QString command =
            QStringLiteral("\"%1\" \"%2\"").arg(QDir::toNativeSeparators(program), "%1");
        for (const auto& [root, prefix] : kPlaces) {
            if (set(root, prefix + suffix, QStringLiteral("Kemdra.TestFile")) &&
                set(root, prefix + QStringLiteral("Kemdra.TestFile\\shell\\open\\command"),
                    command))
                return;
        }
        ADD_FAILURE() << "cannot register the file type " << suffix.toStdString();
    }
    ~FileType() {
        for (const auto& [root, prefix] : kPlaces) {
            RegDeleteTreeW(root, (prefix + suffix_).toStdWString().c_str());
            RegDeleteTreeW(root,
                           (prefix + QStringLiteral("Kemdra.TestFile")).toStdWString().c_str());
        }
    }

  private:
    struct Place {
        HKEY root;
        QString prefix;
    };
    inline static const Place kPlaces[] = {
        {HKEY_CLASSES_ROOT, QString()}, {HKEY_CURRENT_USER, QStringLiteral("Software\\Classes\\")}};

    static bool set(HKEY root, const QString& key, const QString& value) {
        HKEY h;
        if (RegCreateKeyExW(root, key.toStdWString().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h,
                            nullptr) != ERROR_SUCCESS)
            return false;
        const std::wstring v = value.toStdWString();
        const bool done =
            RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                           DWORD((v.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        RegCloseKey(h);
        return done;
    }
    QString suffix_;
};

bool onThisSystem(const wchar_t* program) {
    wchar_t found[MAX_PATH];
    return SearchPathW(nullptr, program, nullptr, MAX_PATH, found, nullptr) != 0;
}

class OutsideProgramOnWindows : public ::testing::Test {
  protected:
    QStringList recorded() {
        if (!QTest::qWaitFor([&] { return QFile::exists(record()); }, 20000)) return {};
        QFile f(record());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QString record() const { return dir.filePath("recorded.txt"); }
    // A file whose path holds spaces, characters outside ASCII and shell signs.
    QString document(const QString& suffix) const {
        QDir().mkpath(dir.filePath("Kemdra Über/!Merge"));
        const QString path = dir.filePath("Kemdra Über/!Merge/Pr7 ω & (1)" + suffix);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return path;
    }

    QTemporaryDir dir;
    EnvironmentScope recordTo{"KEMDRA_RECORDED",
                              QDir::toNativeSeparators(dir.filePath("recorded.txt")).toUtf8()};
    SystemLauncher launcher;
};

TEST_F(OutsideProgramOnWindows, TheSystemsProgramIsStartedByNameWithTheFileAsItsOneArgument) {
    if (onThisSystem(L"WordPad.exe")) GTEST_SKIP() << "the real WordPad would start";
    // A stand-in under the program's name, found on PATH as Windows finds it.
    const QString bin = dir.filePath("bin");
    QDir().mkpath(bin);
    ASSERT_TRUE(QFile::copy(KEMDRA_RECORD_ARGUMENTS, bin + "/WordPad.exe"));
    EnvironmentScope path("PATH",
                          QDir::toNativeSeparators(bin).toLocal8Bit() + ';' + qgetenv("PATH"));
    const QString file = document(".odt");
    launcher.start(OutsideProgram::WordProcessor, file);
    EXPECT_EQ(recorded(), QStringList{QDir::toNativeSeparators(file)});
}

TEST_F(OutsideProgramOnWindows, WhereTheProgramIsGoneTheFileOpensInTheProgramSetForItsType) {
    if (onThisSystem(L"mspaint.exe")) GTEST_SKIP() << "Paint is there and would start";
    FileType type(".kemdratest", KEMDRA_RECORD_ARGUMENTS);
    const QString file = document(".kemdratest");
    launcher.start(OutsideProgram::PaintProgram, file);
    EXPECT_EQ(recorded(), QStringList{QDir::toNativeSeparators(file)});
}

TEST_F(OutsideProgramOnWindows, WithNeitherTheMessageNamesTheFileTheProgramAndTheType) {
    if (onThisSystem(L"mspaint.exe")) GTEST_SKIP() << "Paint is there and would start";
    const QString file = document(".kemdranone");
    try {
        launcher.start(OutsideProgram::PaintProgram, file);
        FAIL() << "expected a failure";
    } catch (const KemdraError& e) {
        const QString text = QString::fromUtf8(e.what());
        for (const QString& named :
             {QDir::toNativeSeparators(file), QStringLiteral("paint program"),
              QStringLiteral("mspaint.exe"), QStringLiteral(".kemdranone")})
            EXPECT_TRUE(text.contains(named)) << text.toStdString();
    }
    EXPECT_FALSE(QFile::exists(record())) << "something was started";
}

}  // namespace

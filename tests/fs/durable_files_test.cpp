#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "file_links.h"
#include "fs/durable_file.h"
#include "fs/file_steps.h"
#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "fs/line_reader.h"
#include "records/control_record.h"
#include "test_support.h"

// Files that must survive a kill or a power cut, and the left-overs of one.
namespace {

using filesteps::Step;
using support::readBytes;
using support::StepWatch;

std::string failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const KemdraError& e) {
        return e.what();
    }
    return "";
}

// --- left-over temporary files are never records ------------------------------

struct LeftOverCase {
    std::string description;
    const char* folder;    // below the work root
    const char* leftOver;  // what the kill left
    const char* record;    // a real file beside it
};

class LeftOver : public ::testing::TestWithParam<LeftOverCase> {};

TEST_P(LeftOver, IsNeitherListedNorCountedAndGoesAtStartUp) {
    const LeftOverCase& c = GetParam();
    support::WorkRoot root;
    const QString folder = root.path() + "/" + c.folder;
    root.writeFile(QString(c.folder) + "/" + c.leftOver, "7\r\n1500\r\n");
    root.writeFile(QString(c.folder) + "/" + c.record, "record");

    EXPECT_EQ(folders::files(folder), QStringList{c.record});
    EXPECT_EQ(folders::countFiles(folder), 1);
    EXPECT_TRUE(folders::isTemporary(c.leftOver));
    EXPECT_FALSE(folders::isTemporary(c.record));

    removeStaleTemporaries(root.paths());
    EXPECT_FALSE(QFileInfo::exists(folder + "/" + c.leftOver));
    EXPECT_EQ(readBytes(folder + "/" + c.record), "record");
}

INSTANTIATE_TEST_SUITE_P(
    KilledWrites, LeftOver,
    ::testing::Values(
        LeftOverCase{"control file of the project before", "Project/!Cntr", "7.txt.4242-0.tmp",
                     "8.txt"},
        LeftOverCase{"presets", "Project/!Conf", "Conf.txt.311-12.tmp", "Conf.txt"},
        LeftOverCase{"merge selection", "Project/!Merge", "Mer.txt.311-3.tmp", "Pr7.bmp"},
        LeftOverCase{"check list", "Project/!Merge", "Chek.txt.9-0.tmp", "7.csv"},
        LeftOverCase{"traced picture", "Project/Picture", "101.bmp.77-5.tmp", "000.bmp"},
        LeftOverCase{"viewing copy", "Project/Pictout", "2Pr7.bmp.77-9.tmp", "1Pr7.bmp"},
        LeftOverCase{"listing", "Project/!View", "12.txt.5-0.tmp", "3.txt"},
        LeftOverCase{"archive copy of ours", "Out/7", "2Pr7.bmp.1234-0.tmp", "1Pr7.bmp"},
        LeftOverCase{"archive copy interrupted inside Qt", "Out/7", "qt_temp.Xb1234", "1Pr7.bmp"},
        LeftOverCase{"archived CSV", "Out", "7.csv.55-1.tmp", "7.csv"},
        LeftOverCase{"archived track", "Out", "7.geojson.55-2.tmp", "7.geojson"},
        LeftOverCase{"archive journal", "Out", "12.journal.55-3.tmp", "7.csv"},
        LeftOverCase{"archive plan", "Out", "7.plan.55-4.tmp", "7.csv"}),
    support::CaseName());

// The ending of our temporaries, read by hand: the process id it carries and
// where the name it stands for ends.
struct EndingCase {
    std::string description;
    const char* name;
    bool temporary;
    std::int64_t pid;
    qsizetype stem;
};

class TemporaryEndings : public ::testing::TestWithParam<EndingCase> {};

TEST_P(TemporaryEndings, AreReadWithTheirProcessAndStem) {
    const EndingCase& c = GetParam();
    const auto ending = folders::temporaryEnding(QString::fromUtf8(c.name));
    ASSERT_EQ(ending.has_value(), c.temporary);
    EXPECT_EQ(folders::isTemporary(QString::fromUtf8(c.name)), c.temporary);
    if (!ending) return;
    EXPECT_EQ(ending->pid, c.pid);
    EXPECT_EQ(ending->stem, c.stem);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TemporaryEndings,
    ::testing::Values(EndingCase{"a control file's", "7.txt.4242-0.tmp", true, 4242, 5},
                      EndingCase{"a journal's", "12.journal.55-31.tmp", true, 55, 10},
                      EndingCase{"no stem", ".9-0.tmp", true, 9, 0},
                      EndingCase{"a plain record", "7.txt", false, 0, 0},
                      EndingCase{"a bare tmp", "7.tmp", false, 0, 0},
                      EndingCase{"no counter", "7.txt.12-.tmp", false, 0, 0},
                      EndingCase{"no process", "7.txt.-3.tmp", false, 0, 0},
                      EndingCase{"no dot before the process", "7txt12-3.tmp", false, 0, 0},
                      EndingCase{"letters in the process", "7.txt.1a-3.tmp", false, 0, 0},
                      EndingCase{"something after tmp", "7.txt.12-3.tmpx", false, 0, 0}),
    support::CaseName());

// Out/ is the operator's as well: at start-up only the archive's own files and
// folders are looked into, however much else there looks like a left-over.
struct NotOursCase {
    std::string description;
    const char* file;  // below the work root
};

class NotOurs : public ::testing::TestWithParam<NotOursCase> {};

TEST_P(NotOurs, StaysAtStartUpAndItsFolderIsNotLookedInto) {
    const NotOursCase& c = GetParam();
    support::WorkRoot root;
    root.writeFile(c.file, "the operator's");
    root.writeFile("Out/7/2Pr7.bmp.1234-0.tmp", "ours");
    const QString path = root.path() + "/" + c.file;
    const QString folder = QFileInfo(path).absolutePath();
    const support::RefuseStep watch(Step::List, root.path() + "/nothing", 0);
    EXPECT_TRUE(removeStaleTemporaries(root.paths()).isEmpty());
    EXPECT_EQ(readBytes(path), "the operator's");
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/Out/7/2Pr7.bmp.1234-0.tmp"));
    if (folder != root.paths().out()) {
        EXPECT_FALSE(watch.saw(Step::List, folder));
    }
}

INSTANTIATE_TEST_SUITE_P(
    OperatorsFiles, NotOurs,
    ::testing::Values(NotOursCase{"a file of the operator's", "Out/notes.txt.5-0.tmp"},
                      NotOursCase{"a name that is no project number", "Out/x7.csv.5-1.tmp"},
                      NotOursCase{"a file the archive never writes", "Out/7.bmp.5-2.tmp"},
                      NotOursCase{"Qt's temporary outside an archive folder", "Out/qt_temp.Ab1234"},
                      NotOursCase{"a copy of an archive folder", "Out/old-copy/2Pr7.bmp.1-0.tmp"},
                      NotOursCase{"a number with a leading zero", "Out/07/2Pr7.bmp.1-1.tmp"},
                      NotOursCase{"a number with a sign", "Out/+7/2Pr7.bmp.1-2.tmp"}),
    support::CaseName());

// A folder the clean-up cannot list (another user's, say) is a note for the
// operator, never a failure: the start of every command runs the clean-up.
struct UnlistableCase {
    std::string description;
    const char* refused;  // below the work root: the folder whose listing fails
};

class UnlistableAtStartUp : public ::testing::TestWithParam<UnlistableCase> {};

TEST_P(UnlistableAtStartUp, IsANoteAndEveryOtherFolderIsCleaned) {
    const UnlistableCase& c = GetParam();
    support::WorkRoot root;
    const char* leftOvers[] = {"Project/!Cntr/7.txt.1-0.tmp", "Project/Picture/000.bmp.1-1.tmp",
                               "Out/7.csv.1-2.tmp", "Out/9/1Pr9.bmp.1-3.tmp",
                               "Out/8/1Pr8.bmp.1-4.tmp"};
    for (const char* f : leftOvers) root.writeFile(f, "left");
    const QString refused = root.path() + "/" + c.refused;
    const support::RefuseStep refuse(Step::List, refused, EACCES);
    QStringList notes;
    EXPECT_NO_THROW(notes = removeStaleTemporaries(root.paths()));
    ASSERT_EQ(notes.size(), 1) << notes.join("\n").toStdString();
    EXPECT_TRUE(notes[0].contains(QDir::toNativeSeparators(refused) + " "))
        << notes[0].toStdString();
    EXPECT_TRUE(notes[0].contains("cannot be listed")) << notes[0].toStdString();
    for (const char* f : leftOvers) {
        const bool below = QString(f).startsWith(QString(c.refused) + "/");
        EXPECT_EQ(QFileInfo::exists(root.path() + "/" + f), below) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, UnlistableAtStartUp,
                         ::testing::Values(UnlistableCase{"an archive folder", "Out/9"},
                                           UnlistableCase{"the archive's own folder", "Out"},
                                           UnlistableCase{"a working folder", "Project/Picture"}),
                         support::CaseName());

TEST(LeftOverControlFile, NeverTakesTheOpenProjectsPlace) {
    // Killed while writing project 7's settings, then project 8 opened: the
    // left-over sorts first but is not a control file.
    support::Rig rig;
    rig.openProject(8);
    rig.root.writeFile("Project/!Cntr/7.txt.4242-0.tmp", "7\r\n1500\r\n");
    rig.proc.ReadVar();
    EXPECT_EQ(rig.proc.Vararr[0], 8);
}

// --- durable writes ---------------------------------------------------------------

struct DurableCase {
    std::string description;
    std::function<void(const QString& folder)> write;
    const char* target;  // in the folder
    bool writesContent;  // false for a rename, which moves a file already on the disk
};

class Durable : public ::testing::TestWithParam<DurableCase> {};

// The content reaches the disk before it takes the target's name, and the
// folder's names after: a power cut leaves the old file or the new one.
TEST_P(Durable, FlushesTheFileBeforeItsNameAndTheFolderAfter) {
    const DurableCase& c = GetParam();
    support::WorkRoot root;
    const QString folder = root.path() + "/Out";
    QDir().mkpath(folder);
    root.writeFile("Out/source.bmp", "BMpicture");
    StepWatch watch;
    c.write(folder);

    const QString target = folder + "/" + c.target;
    int rename = -1, sync = -1, syncFolder = -1;
    for (size_t i = 0; i < watch.seen.size(); ++i) {
        const auto& s = watch.seen[i];
        if (s.step == Step::Rename && s.path == target) rename = int(i);
        if (s.step == Step::Sync && rename < 0) sync = int(i);
        if (s.step == Step::SyncFolder && rename >= 0 && QDir::cleanPath(s.path) == folder)
            syncFolder = int(i);
    }
    ASSERT_GE(rename, 0) << "the target never took its name";
    if (c.writesContent) {
        EXPECT_GE(sync, 0) << "no flush before the rename";
    }
    EXPECT_GT(syncFolder, rename) << "no flush of the folder after the rename";
    EXPECT_FALSE(readBytes(target).empty());
}

// The flushes themselves, counted where the system call is made: the content
// once before the rename, the folder once after (a rename moves content that
// is on the disk already, so only its folder is flushed).
// (Several files may be flushed at once, from threads of their own.)
std::vector<std::string> flushed;
std::mutex flushedLock;
int countedFlush(int descriptor) {
    {
        const std::lock_guard<std::mutex> lock(flushedLock);
        flushed.push_back(support::StepWatch::lastStepName());
    }
    return filesteps::systemFlush()(descriptor);
}

TEST_P(Durable, MakesTheSystemsFlushCallsThemselves) {
    const DurableCase& c = GetParam();
    support::WorkRoot root;
    const QString folder = root.path() + "/Out";
    QDir().mkpath(folder);
    root.writeFile("Out/source.bmp", "BMpicture");
    flushed.clear();
    {
        StepWatch watch;
        filesteps::setFlush(countedFlush);
        c.write(folder);
        filesteps::setFlush(nullptr);
    }
#ifdef _WIN32
    // Windows writes a folder's names through with the rename itself
    // (MOVEFILE_WRITE_THROUGH) and cannot open a folder to flush it: each write
    // flushes the file's content, and a rename alone flushes nothing.
    if (!c.writesContent) {
        EXPECT_TRUE(flushed.empty());
        return;
    }
    const std::vector<std::string> once{"sync"};
#else
    // Each write of the case: the file's content, then its folder's names.
    std::vector<std::string> once = c.writesContent
                                        ? std::vector<std::string>{"sync", "sync folder"}
                                        : std::vector<std::string>{"sync folder"};
#endif
    ASSERT_FALSE(flushed.empty()) << "no flush reached the system";
    std::vector<std::string> expected;
    while (expected.size() < flushed.size())
        expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(flushed, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, Durable,
    ::testing::Values(DurableCase{"whole file",
                                  [](const QString& f) {
                                      durable::writeAll(f + "/7.csv", "1, 2, 1\r\n");
                                  },
                                  "7.csv", true},
                      DurableCase{"whole file replacing an older one",
                                  [](const QString& f) {
                                      durable::writeAll(f + "/7.csv", "old\r\n");
                                      durable::writeAll(f + "/7.csv", "new\r\n");
                                  },
                                  "7.csv", true},
                      DurableCase{"archive copy",
                                  [](const QString& f) {
                                      durable::copyNoReplace(f + "/source.bmp", f + "/1Pr7.bmp");
                                  },
                                  "1Pr7.bmp", true},
                      DurableCase{"renumbering rename",
                                  [](const QString& f) {
                                      durable::renameNoReplace(f + "/source.bmp", f + "/1Pr7.bmp");
                                  },
                                  "1Pr7.bmp", false}),
    support::CaseName());

// Files written without their flushes are flushed together afterwards: each
// one's content, through the system's own call, then their folder once; a
// file that cannot be flushed is named, the first of them in the order given.
struct FlushLaterCase {
    const char* description;
    std::vector<const char*> names;  // written with Flush::Later, unless "-" leads
    const char* failure;             // nullptr: all are flushed
};

class FlushedTogether : public ::testing::TestWithParam<FlushLaterCase> {};

TEST_P(FlushedTogether, EachFileThenTheirFolder) {
    const FlushLaterCase& c = GetParam();
    support::WorkRoot root;
    const QString folder = root.path() + "/Project/Picture";
    QDir().mkpath(folder);
    std::vector<QString> files;
    for (const char* name : c.names) {
        const bool missing = name[0] == '-';
        files.push_back(folder + "/" + (missing ? name + 1 : name));
        if (!missing) durable::writeAll(files.back(), name, durable::Flush::Later);
    }
    flushed.clear();
    StepWatch watch;
    filesteps::setFlush(countedFlush);
    const std::string message = failureOf([&] { durable::flushFiles(files); });
    filesteps::setFlush(nullptr);
    if (c.failure) {
        EXPECT_NE(message.find(c.failure), std::string::npos) << message;
        return;
    }
    EXPECT_EQ(message, "");
    std::set<QString> synced;
    size_t lastSync = 0, folderSync = 0;
    for (size_t i = 0; i < watch.seen.size(); ++i) {
        if (watch.seen[i].step == Step::Sync) {
            synced.insert(watch.seen[i].path);
            lastSync = i;
        }
        if (watch.seen[i].step == Step::SyncFolder) folderSync = i;
    }
    EXPECT_EQ(synced, std::set<QString>(files.begin(), files.end()));
#ifndef _WIN32
    EXPECT_GT(folderSync, lastSync) << "the folder's names were not flushed after the files";
    EXPECT_EQ(std::count(flushed.begin(), flushed.end(), "sync folder"), 1);
#endif
    EXPECT_EQ(size_t(std::count(flushed.begin(), flushed.end(), "sync")), files.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlushedTogether,
    ::testing::Values(FlushLaterCase{"one file", {"000.bmp"}, nullptr},
                      FlushLaterCase{"many files",
                                     {"000.bmp", "001.bmp", "002.bmp", "003.bmp", "010.bmp",
                                      "011.bmp", "012.bmp", "013.bmp", "020.bmp", "021.bmp"},
                                     nullptr},
                      FlushLaterCase{"a file gone meanwhile",
                                     {"000.bmp", "001.bmp", "-002.bmp", "003.bmp", "-010.bmp"},
                                     "002.bmp"}),
    support::CaseName());

// A write refused by the system at any of its steps keeps the old file whole and
// leaves no temporary file behind.
class RefusedStep : public ::testing::TestWithParam<int> {};

TEST_P(RefusedStep, KeepsTheOldFileAndLeavesNothingBehind) {
    support::WorkRoot root;
    const QString file = root.path() + "/Project/!Cntr/7.txt";
    root.writeFile("Project/!Cntr/7.txt", "old\r\n");
    {
        StepWatch watch(StepWatch::Stop::Fail, GetParam(), ENOSPC);
        const std::string message = failureOf([&] { durable::writeAll(file, "new\r\n"); });
        ASSERT_TRUE(watch.stopped);
        EXPECT_NE(message.find("!Cntr"), std::string::npos) << message;
        EXPECT_NE(message.find(std::strerror(ENOSPC)), std::string::npos) << message;
        if (watch.seen.back().step == Step::SyncFolder) {
            EXPECT_EQ(readBytes(file), "new\r\n");  // renamed, only the flush failed
        } else {
            EXPECT_EQ(readBytes(file), "old\r\n");
        }
    }
    EXPECT_EQ(folders::files(root.path() + "/Project/!Cntr"), QStringList{"7.txt"});
    EXPECT_EQ(QDir(root.path() + "/Project/!Cntr").entryList(QDir::Files).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, RefusedStep, ::testing::Range(1, 6));

// A copy into the archive refused at any step (a full disk, say) names both
// files and the system's reason, and leaves neither the target nor a
// temporary file.
class RefusedCopy : public ::testing::TestWithParam<int> {};

TEST_P(RefusedCopy, NamesBothFilesAndTheReason) {
    support::WorkRoot root;
    root.writeFile("Project/!Merge/Pr7.bmp", std::string(200000, 'B'));
    QDir().mkpath(root.path() + "/Out/7");
    const QString from = root.path() + "/Project/!Merge/Pr7.bmp";
    const QString to = root.path() + "/Out/7/1Pr7.bmp";
    StepWatch watch(StepWatch::Stop::Fail, GetParam(), ENOSPC);
    const std::string message = failureOf([&] { durable::copyNoReplace(from, to); });
    ASSERT_TRUE(watch.stopped);
    EXPECT_NE(message.find(displayPath(from).toStdString()), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(ENOSPC)), std::string::npos) << message;
    EXPECT_NE(message.find(displayPath(to).toStdString()), std::string::npos) << message;
    // Only a refused flush of the folder comes after the copy took its name.
    if (watch.seen.back().step != Step::SyncFolder) {
        EXPECT_FALSE(QFileInfo::exists(to));
    }
    EXPECT_TRUE(QDir(root.path() + "/Out/7").entryList(QDir::Files).size() <= 1);
    EXPECT_TRUE(folders::files(root.path() + "/Out/7").size() <= 1);
    EXPECT_EQ(QDir(root.path() + "/Out/7").entryList({"*.tmp"}, QDir::Files).size(), 0);
}

// Create, four pieces of 64 KiB written, sync, rename, sync of the folder.
INSTANTIATE_TEST_SUITE_P(EveryStep, RefusedCopy, ::testing::Range(1, 9));

// --- nothing outside the work root ----------------------------------------------

// The two ways a folder is emptied: at once, and with the files set aside and
// deleted meanwhile (until the emptying goes).
struct EmptyingWay {
    std::string description;
    std::function<void(const QString&)> empty;
};

class EmptyingAFolder : public ::testing::TestWithParam<EmptyingWay> {};

TEST_P(EmptyingAFolder, RemovesALinkAmongItsFilesButNeverItsTarget) {
    support::WorkRoot root;
    QTemporaryDir outside;
    QFile target(outside.path() + "/precious.txt");
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("precious");
    target.close();
    root.writeFile("Project/Prepare/000.txt", "prepared");
    root.writeFile("Project/Prepare/7.txt.123-4.tmp", "left by a kill");
    root.writeFile("Project/Prepare/Kept/a.txt", "below");
    if (!support::makeLink(target.fileName(), root.path() + "/Project/Prepare/001.txt"))
        GTEST_SKIP() << "no link to a file can be made here";

    GetParam().empty(root.path() + "/Project/Prepare");
    EXPECT_TRUE(QDir(root.path() + "/Project/Prepare")
                    .entryList(QDir::Files | QDir::System | QDir::Hidden)
                    .isEmpty());
    EXPECT_EQ(readBytes(target.fileName()), "precious");
    // Sub-folders stay, with what they hold.
    EXPECT_EQ(readBytes(root.path() + "/Project/Prepare/Kept/a.txt"), "below");
}

TEST_P(EmptyingAFolder, RefusesAFolderThatIsALink) {
    support::WorkRoot root;
    QTemporaryDir outside;
    QFile keep(outside.path() + "/holiday.jpg");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    QDir().mkpath(root.path() + "/Project");
    ASSERT_TRUE(support::makeLink(outside.path(), root.path() + "/Project/Pictout"));
    const std::string message =
        failureOf([&] { GetParam().empty(root.path() + "/Project/Pictout"); });
    EXPECT_NE(message.find("symbolic link"), std::string::npos) << message;
    EXPECT_TRUE(QFileInfo::exists(keep.fileName()));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EmptyingAFolder,
    ::testing::Values(
        EmptyingWay{"AtOnce", [](const QString& folder) { folders::deleteFiles(folder); }},
        EmptyingWay{"SetAside",
                    [](const QString& folder) { folders::EmptyingAside emptying(folder); }}),
    [](const auto& info) { return info.param.description; });

// Refuses the renames and, when asked, the removals of one file.
class HeldFile : public filesteps::Observer {
  public:
    HeldFile(const QString& path, bool removable) : path_(path), removable_(removable) {
        filesteps::setObserver(this);
    }
    ~HeldFile() override { filesteps::setObserver(nullptr); }
    int before(Step step, const QString& path) override {
        if (QDir::cleanPath(path) != QDir::cleanPath(path_)) return 0;
        return step == Step::Rename || (step == Step::Remove && !removable_) ? EACCES : 0;
    }

  private:
    QString path_;
    bool removable_;
};

TEST(EmptyingAside, HidesTheFilesAtOnceAndLeavesNothingOnceItGoes) {
    support::WorkRoot root;
    const QString folder = root.path() + "/Project/Prepare";
    for (const char* name : {"000.txt", "001.txt", "000.bmp"})
        root.writeFile(QStringLiteral("Project/Prepare/%1").arg(name), std::string(100000, '7'));
    {
        folders::EmptyingAside emptying(folder);
        // Whatever is not deleted yet has a temporary's name, which no listing shows.
        EXPECT_TRUE(folders::files(folder).isEmpty());
        EXPECT_EQ(folders::countFiles(folder), 0);
        // New files of the old names can be written meanwhile.
        root.writeFile("Project/Prepare/000.txt", "new");
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden),
              QStringList{"000.txt"});
    EXPECT_EQ(readBytes(folder + "/000.txt"), "new");
}

TEST(EmptyingAside, DeletesAFileThatCannotBeRenamedWhereItIsOrSaysWhyNot) {
    for (const bool removable : {true, false}) {
        SCOPED_TRACE(removable ? "removable" : "held");
        support::WorkRoot root;
        const QString folder = root.path() + "/Project/Prepare";
        root.writeFile("Project/Prepare/000.txt", "a");
        root.writeFile("Project/Prepare/001.txt", "b");
        const HeldFile held(folder + "/001.txt", removable);
        const std::string message = failureOf([&] { folders::EmptyingAside emptying(folder); });
        if (removable) {
            EXPECT_EQ(message, "");
            EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
        } else {
            EXPECT_NE(message.find("Cannot delete"), std::string::npos) << message;
            EXPECT_NE(message.find("001.txt"), std::string::npos) << message;
            // The file set aside before it is gone all the same.
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden),
                      QStringList{"001.txt"});
            EXPECT_EQ(readBytes(folder + "/001.txt"), "b");
        }
    }
}

// A folder removed whole takes its links as links: a link to a folder outside
// is never walked into, and a link that is the folder itself goes alone.
TEST(RemovingAFolder, TakesEverythingBelowButNothingALinkLeadsTo) {
    support::WorkRoot root;
    QTemporaryDir outside;
    support::WorkRoot::writeAt(outside.path() + "/kept/precious.txt", "precious");
    const QString doomed = root.path() + "/.share.export-1.old";
    support::WorkRoot::writeAt(doomed + "/1Pr1.png", "picture");
    support::WorkRoot::writeAt(doomed + "/notes/deep/day 1.txt", "notes");
    if (!support::makeLink(outside.path() + "/kept", doomed + "/notes/elsewhere") ||
        !support::makeLink(outside.path() + "/kept/precious.txt", doomed + "/precious.txt"))
        GTEST_SKIP() << "no link can be made here";
    const QString linked = root.path() + "/link-to-outside";
    ASSERT_TRUE(support::makeLink(outside.path() + "/kept", linked));

    StepWatch watch;
    durable::removeFolder(doomed);
    durable::removeFolder(linked);
    EXPECT_FALSE(QFileInfo::exists(doomed));
    EXPECT_FALSE(support::isLink(linked));
    EXPECT_EQ(readBytes(outside.path() + "/kept/precious.txt"), "precious");
    // The folder's names are flushed once it has gone.
    ASSERT_FALSE(watch.seen.empty());
    EXPECT_EQ(watch.seen.back().step, Step::SyncFolder);
    EXPECT_EQ(watch.seen.back().path, root.path());
}

// A folder renamed never replaces what stands at the new name.
TEST(RenamingAFolder, NeverReplacesAnEntryOfTheNewName) {
    support::WorkRoot root;
    support::WorkRoot::writeAt(root.path() + "/new/1.csv", "new");
    support::WorkRoot::writeAt(root.path() + "/share/1.csv", "old");
    const std::string message =
        failureOf([&] { durable::renameFolder(root.path() + "/new", root.path() + "/share"); });
    EXPECT_NE(message.find("Cannot rename the folder"), std::string::npos) << message;
    EXPECT_EQ(readBytes(root.path() + "/share/1.csv"), "old");
    durable::renameFolder(root.path() + "/share", root.path() + "/aside");
    durable::renameFolder(root.path() + "/new", root.path() + "/share");
    EXPECT_EQ(readBytes(root.path() + "/share/1.csv"), "new");
    EXPECT_EQ(readBytes(root.path() + "/aside/1.csv"), "old");
}

TEST(LinksBelowTheRoot, AreRefusedWhereverTheyStandButTheRootMayBeOne) {
    QTemporaryDir base, outside;
    const QString real = base.path() + "/real";
    const QString root = base.path() + "/Kemdra";
    QDir().mkpath(real + "/Project/Prepare");
    ASSERT_TRUE(support::makeLink(real, root));  // ~/Kemdra -> elsewhere is allowed
    EXPECT_EQ(failureOf([&] { folders::refuseLinks(root, root + "/Project/Prepare"); }), "");
    // Project itself a link: every working folder lies elsewhere.
    QDir(real).rename("Project", "Moved");
    ASSERT_TRUE(support::makeLink(outside.path(), real + "/Project"));
    const std::string message =
        failureOf([&] { folders::refuseLinks(root, root + "/Project/Prepare"); });
    EXPECT_NE(message.find("Project"), std::string::npos) << message;
    EXPECT_NE(message.find("symbolic link"), std::string::npos) << message;
}

// --- clear messages ----------------------------------------------------------------

TEST(UnlistableFolder, IsReportedAsSuchNotAsEmpty) {
    support::WorkRoot root;
    root.writeFile("In/7/0.txt", "x");
    StepWatch watch(StepWatch::Stop::Fail, 1, EACCES);
    const std::string message = failureOf([&] { folders::countFiles(root.path() + "/In/7"); });
    EXPECT_NE(message.find("cannot be listed"), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(EACCES)), std::string::npos) << message;
    EXPECT_NE(message.find("7"), std::string::npos) << message;
}

struct Utf16Case {
    std::string description;
    std::string bytes;
};

class Utf16 : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16, IsNamedByBothReaders) {
    support::WorkRoot root;
    root.writeFile("Project/!Cntr/7.txt", GetParam().bytes);
    const QString file = root.path() + "/Project/!Cntr/7.txt";
    for (const std::string& message : {failureOf([&] { textfile::LineReader r(file); }),
                                       failureOf([&] { textfile::LineStream r(file); })}) {
        EXPECT_NE(message.find("UTF-16"), std::string::npos) << message;
        EXPECT_NE(message.find("7.txt"), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf16,
    ::testing::Values(Utf16Case{"little endian with mark", std::string("\xFF\xFE"
                                                                       "7\0\r\0\n\0",
                                                                       8)},
                      Utf16Case{"big endian with mark", std::string("\xFE\xFF\0"
                                                                    "7\0\r\0\n",
                                                                    8)},
                      Utf16Case{"little endian without mark", std::string("7\0\r\0\n\0", 6)}),
    support::CaseName());

}  // namespace

// --- listing a folder ------------------------------------------------------------

// The list of a folder is what QDir::entryList sorted by name gives, without the
// temporaries: the window shows files in this order, and "Move to archive" and
// "Delete selected" number pictures by it.
TEST(FolderListing, SameNamesAndOrderAsTheToolkitsNameSort) {
    QTemporaryDir root;
    const QString folder = root.path() + "/In";
    QDir().mkpath(folder + "/sub.txt");  // a folder whose name matches is no file
    for (const char* name : {"10.txt", "2.txt", "1.txt", "B.txt", "a.txt", "X.TXT", ".hidden.txt",
                             "\xc3\xa9t\xc3\xa9.txt", "notes.bmp", "7.txt.123-1.tmp"}) {
        QFile f(folder + "/" + QString::fromUtf8(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    support::makeLink(folder + "/1.txt", folder + "/link.txt");
    support::makeLink(folder + "/missing", folder + "/dangling.txt");
    support::makeLink(folder + "/sub.txt", folder + "/dirlink.txt");
#ifndef _WIN32
    ::mkfifo(QFile::encodeName(folder + "/pipe.txt").constData(), 0600);
    QDir().mkpath(folder + "/.hiddenfolder");
    QFile(folder + "/qt_temp.Ab1234").open(QIODevice::WriteOnly);
    QFile(folder + "/plain.tmp").open(QIODevice::WriteOnly);
#endif

    for (const QString& pattern : {QStringLiteral("*.txt"), QStringLiteral("*")}) {
        QStringList expected = QDir(folder).entryList(
            QStringList{pattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        expected.removeIf([](const QString& n) { return folders::isTemporary(n); });
        EXPECT_EQ(folders::files(folder, pattern), expected) << pattern.toStdString();
        if (pattern == QLatin1String("*")) EXPECT_EQ(folders::countFiles(folder), expected.size());
    }
    EXPECT_EQ(folders::files(folder, "*.txt").first(), ".hidden.txt");
}

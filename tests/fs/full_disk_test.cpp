/*
 * Mounts a small tmpfs over a temporary folder, stores a control record, presets and three
 * position files on it, fills the space that is left and then runs the writers one after another.
 * The stored bytes are read before the filling and compared after the failures. The order matters:
 * the folders and files that the writers need must be in place before fill, as nothing can be
 * added later.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "fs/folder_ops.h"
#include "fs/kemdra_error.h"
#include "records/control_record.h"
#include "records/presets.h"
#include "test_support.h"

// A work root on a full file system: every writer must fail with a clear message
// and leave what was stored before exactly as it was. The test needs a small
// tmpfs of its own, which only root can mount; elsewhere it is skipped.
namespace {

class FullDisk : public ::testing::Test {
  protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "a small file system of its own is mounted on Linux only";
#else
        if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
#endif
        ASSERT_TRUE(dir.isValid());
        // A command that cannot be started gives a non-zero result too, so a system without mount
        // also ends in the skip.
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", dir.path()}) !=
            0)
            GTEST_SKIP() << "cannot mount a tmpfs here";
        mounted = true;
        root = dir.path() + "/Kemdra";
        QDir().mkpath(root);
    }
    void TearDown() override {
        // TearDown runs after a skip as well, so it unmounts only what SetUp mounted. It comes
        // before dir is destroyed, which could not remove a folder still in use as a mount point.
        if (mounted) QProcess::execute("umount", {dir.path()});
    }
    void fill() {
        QFile filler(dir.path() + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // The flush sends each block to the file system; without it QFile would buffer and notice
        // a full disk late. At most 256k / 4096 = 64 blocks fit.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    QTemporaryDir dir;
    bool mounted = false;
    QString root;
};

template <typename F>
std::string failureOf(F&& f) {
    try {
        f();
    } catch (const KemdraError& e) {
        return e.what();
    }
    // Empty when nothing was thrown: a search for a file name in it then finds nothing, and the
    // check fails.
    return "";
}

TEST_F(FullDisk, WritersFailClearlyAndKeepStoredFiles) {
    support::RecordingSink sink;
    support::RecordingLauncher launcher;
    Processor proc(root, NumberFormat('.', ','), sink, launcher);
    const WorkPaths paths(root);
    for (const QString& d : {paths.cntr(), paths.conf(), paths.prepare(), paths.merge()})
        folders::create(d);
    ControlRecord record = kControlDefaults;
    record[Slot::Project] = 7;
    SaveVar(paths, record);
    SaveConf(paths, NumberFormat(), kPresetDefaults);
    support::PositionFixture fx;
    QDir().mkpath(paths.inProject(7));
    for (int n = 0; n < 3; ++n) {
        // Closed at the end of each round, so the file is written out before fill takes the space.
        QFile f(paths.positionFile(7, n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(fx.text()));
    }
    const std::string control = support::readBytes(paths.controlFile(7));
    const std::string presets = support::readBytes(paths.presetsFile());
    fill();

    record[Slot::Velocity] = 1600;
    EXPECT_NE(failureOf([&] { SaveVar(paths, record); }).find("7.txt"), std::string::npos);
    EXPECT_EQ(support::readBytes(paths.controlFile(7)), control);

    Presets other = kPresetDefaults;
    other[0] = 1234;
    EXPECT_NE(failureOf([&] { SaveConf(paths, NumberFormat(), other); }).find("Conf.txt"),
              std::string::npos);
    EXPECT_EQ(support::readBytes(paths.presetsFile()), presets);

    const std::string pass = failureOf([&] { proc.GenFile(); });
    EXPECT_NE(pass.find("Prepare"), std::string::npos) << pass;
    EXPECT_NE(pass.find("cannot write"), std::string::npos) << pass;
    EXPECT_EQ(support::readBytes(paths.controlFile(7)), control);
    EXPECT_EQ(support::readBytes(paths.presetsFile()), presets);
}

}  // namespace

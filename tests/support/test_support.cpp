/*
 * Builds test input on disk, reads output back, and steps in on the program's file operations.
 * Position fixtures become CR LF text that WorkRoot writes below a temporary folder, and Rig runs
 * a workflow and its processor over such a root. The observers decide in before() what becomes of
 * a step: 0 lets it go on, an errno refuses it, a throw ends the command there, and a wait holds
 * its thread. Each is removed by setting the observer to null, not to an earlier one, so their
 * lives must not overlap.
 */
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

#include "archive/archive_store.h"
#include "fs/folder_ops.h"

namespace support {

CapturedStream::CapturedStream() {
    file_ =
        std::fopen(QFile::encodeName(dir_.filePath(QStringLiteral("written"))).constData(), "w+b");
    if (!file_) throw std::runtime_error("no stream for the captured output");
}

CapturedStream::~CapturedStream() {
    // Runs before dir_ is destroyed, so the file is closed by the time its folder is removed.
    std::fclose(file_);
}

std::string CapturedStream::text() const {
    std::fflush(file_);
    // The position is the length because writes leave it at the end and each call puts it back
    // there; a failed ftell (-1) gives an empty text.
    const long end = std::ftell(file_);
    std::string text(size_t(end > 0 ? end : 0), '\0');
    std::rewind(file_);
    text.resize(std::fread(text.data(), 1, text.size(), file_));
    // Back to the end, so that later output is appended; C also demands a positioning call between
    // reading and writing the same stream.
    std::fseek(file_, 0, SEEK_END);
    return text;
}

void PositionFixture::setAll(int field, std::int32_t value) {
    for (auto& p : fields)
        for (auto& g : p)
            for (auto& c : g) c[field] = value;
}

std::vector<std::string> PositionFixture::lines() const {
    std::vector<std::string> out;
    // 3 x 3 x 4 records of 22 fields make 792 lines, and the 7 nav values bring them to 799.
    out.reserve(799);
    for (auto& p : fields)
        for (auto& g : p)
            for (auto& c : g)
                for (std::int32_t v : c) out.push_back(std::to_string(v));
    for (const auto& n : nav) out.push_back(n);
    return out;
}

std::string PositionFixture::text() const {
    std::string s;
    for (const auto& l : lines()) s += l + "\r\n";
    return s;
}

WorkRoot::WorkRoot() : dir_(std::make_unique<QTemporaryDir>()) {
    if (!dir_->isValid()) throw std::runtime_error("cannot make a temporary folder");
    path_ = dir_->path() + QStringLiteral("/Kemdra");
    QDir().mkpath(path_);
}

void WorkRoot::writeFile(const QString& relative, const std::string& bytes) const {
    writeAt(path_ + QLatin1Char('/') + relative, bytes);
}

void WorkRoot::writeAt(const QString& full, const std::string& bytes) {
    // Opening a QFile makes no missing folders, so they come first.
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write fixture");
    f.write(bytes.data(), qint64(bytes.size()));
}

void WorkRoot::writePosition(int p, int n, const PositionFixture& fixture) const {
    writeFile(QStringLiteral("In/%1/%2.txt").arg(p).arg(n), fixture.text());
}

PositionFixture positionAt(int n) {
    PositionFixture fx;
    fx.setAll(15, 100 + 10 * n);                                           // position counter
    // Fields 0, 2, 4, 6 and 8 get values that grow with both field and position: for n = 1, field
    // 0 is 210 and field 2 is 610.
    for (int f = 0; f < 10; f += 2) fx.setAll(f, 200 * (f + 1) + 10 * n);  // echo durations
    fx.setAll(16, 13);
    fx.setAll(17, 5);
    fx.setAll(18, 2021);
    fx.setAll(19, 10);
    fx.setAll(20, 30 + n);
    return fx;
}

std::string readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return std::string(b.constData(), size_t(b.size()));
}

void writeBytes(const QString& path, const std::string& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        throw std::runtime_error("cannot write the fixture " + path.toStdString());
}

// A closing CR LF adds no empty last line: "a\r\nb\r\n" gives "a" and "b". A tail without CR LF is
// kept as a line, and a missing file gives none.
std::vector<std::string> readLines(const QString& path) {
    const std::string s = readBytes(path);
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < s.size()) {
        size_t e = s.find("\r\n", pos);
        if (e == std::string::npos) {
            out.push_back(s.substr(pos));
            break;
        }
        out.push_back(s.substr(pos, e - pos));
        pos = e + 2;
    }
    return out;
}

// A run of other characters becomes one underscore, with none at either end: "a, b!" gives "a_b".
// Descriptions that differ only in such characters collide, and GoogleTest wants unique names
// within a suite.
std::string CaseName::identifier(const std::string& text, size_t index) {
    std::string out;
    for (char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out.push_back(c);
        else if (!out.empty() && out.back() != '_')
            out.push_back('_');
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out.empty() ? "case_" + std::to_string(index) : out;
}

std::vector<std::string> snapshot(const QString& folder) {
    std::vector<std::string> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        out.push_back(QDir(folder).relativeFilePath(it.filePath()).toStdString() + " " +
                      std::to_string(it.fileInfo().size()));
    }
    // The iterator promises no order, so sorting makes two snapshots comparable.
    std::sort(out.begin(), out.end());
    return out;
}

Rig::Rig(const NumberFormat& fmt)
    : workflow(root.path(), QString(), fmt, sink, launcher), proc(workflow.processor()) {}

void Rig::openProject(int p, const ControlRecord& record) {
    // Slot 0 of the record is not applied; the project comes from p alone.
    workflow.openProject(QString::number(p));
    for (size_t slot = 1; slot < record.size(); ++slot)
        if (workflow.state().arrVar[slot] != record[slot])
            workflow.setSlot(Slot(slot), record[slot]);
}

void Rig::handOver(const ControlRecord& record) {
    folders::create(root.paths().cntr());
    SaveVar(root.paths(), record);
    proc.ReadVar();
}

}  // namespace support

namespace support {

namespace {
// The watch that was told a step last; the counting flush of a test asks it.
StepWatch* liveWatch = nullptr;
}  // namespace

RefuseStep::RefuseStep(filesteps::Step step, const QString& path, int err)
    : step_(step), path_(QDir::cleanPath(path)), err_(err) {
    filesteps::setObserver(this);
}

RefuseStep::~RefuseStep() {
    filesteps::setObserver(nullptr);
}

int RefuseStep::before(filesteps::Step step, const QString& path) {
    const QString clean = QDir::cleanPath(path);
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the decision, so saw() also finds the refused step. Every matching step is
    // refused, not just the first.
    seen_.emplace_back(step, clean);
    return step == step_ && clean == path_ ? err_ : 0;
}

bool RefuseStep::saw(filesteps::Step step, const QString& path) const {
    const QString clean = QDir::cleanPath(path);
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& s : seen_)
        if (s.first == step && s.second == clean) return true;
    return false;
}

StepWatch::StepWatch(Stop stop, int at, int failWith) : stop_(stop), at_(at), failWith_(failWith) {
    filesteps::setObserver(this);
}

StepWatch::~StepWatch() {
    if (liveWatch == this) liveWatch = nullptr;
    filesteps::setObserver(nullptr);
}

std::string StepWatch::lastStepName() {
    return liveWatch && !liveWatch->seen.empty() ? filesteps::stepName(liveWatch->seen.back().step)
                                                 : std::string();
}

int StepWatch::before(filesteps::Step step, const QString& path) {
    const std::lock_guard<std::mutex> lock(mutex_);
    liveWatch = this;
    seen.push_back({step, path});
    // The step just added counts: with at_ 3, the first two go on, the third is stopped and later
    // ones go on again. With at_ 0 nothing is stopped.
    if (stop_ == Stop::Never || int(seen.size()) != at_) return 0;
    stopped = true;
    if (stop_ == Stop::Crash) throw Crash{};
    return failWith_;
}

QStringList temporaries(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (folders::isTemporary(it.fileName())) out << it.filePath();
    }
    return out;
}

std::string pictureBytes(const std::string& tag) {
    // One row of 24-bit pixels, three bytes of the tag to a pixel.
    const std::uint32_t width = std::uint32_t(tag.size() + 2) / 3 + 1;
    // Rows are padded to a multiple of four bytes: a 4-byte tag gives width 3, 9 bytes of pixels,
    // a row of 12 and a file of 66.
    const std::uint32_t row = (width * 3 + 3) / 4 * 4;
    const std::uint32_t size = 54 + row;
    std::string b(size, '\0');
    // BMP header numbers are little-endian, whatever the machine's own order.
    auto put32 = [&](size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, 1);
    b[26] = 1;   // planes
    b[28] = 24;  // bits per pixel
    put32(34, row);
    b.replace(54, tag.size(), tag);
    return b;
}

void interruptDeletion(const WorkPaths& paths, int p, const QStringList& names,
                       filesteps::Step kind, int nth) {
    struct KillAt : filesteps::Observer {
        QString folder;
        filesteps::Step kind;
        int left;
        int before(filesteps::Step step, const QString& path) override {
            // The slash keeps out sibling folders whose names merely begin alike, and left drops
            // only on a matching step.
            if (step == kind && path.startsWith(folder + "/") && --left == 0)
                throw StepWatch::Crash{};
            return 0;
        }
    } kill;
    kill.folder = paths.archiveDir(p);
    kill.kind = kind;
    kill.left = nth;
    QDir().mkpath(paths.merge());
    // Written before the observer is installed, so its own steps are not counted towards nth.
    archive::writeCheckList(paths, names);
    filesteps::setObserver(&kill);
    try {
        // With fewer than nth matching steps the deletion runs to its end and nothing tells the
        // caller.
        archive::deleteListed(paths, p);
    } catch (const StepWatch::Crash&) {
    }
    filesteps::setObserver(nullptr);
}

}  // namespace support

namespace support {

StepGate::StepGate(filesteps::Step step, const QString& pathStart)
    : step_(step), pathStart_(pathStart) {
    filesteps::setObserver(this);
}

StepGate::~StepGate() {
    release();
    filesteps::setObserver(nullptr);
    // The thread let through leaves the gate before the gate goes.
    std::unique_lock<std::mutex> lock(mutex_);
    // Without this wait the released thread could wake on a mutex and condition already destroyed.
    opened_.wait(lock, [&] { return !holding_; });
}

int StepGate::before(filesteps::Step step, const QString& path) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (used_ || step != step_ || !path.startsWith(pathStart_)) return 0;
    // Set before waiting, so later matching steps pass even while the first is held.
    used_ = true;
    holding_ = true;
    // Waiting gives up the mutex, so holding() and other threads' steps are not blocked. If
    // release() came earlier, the thread passes at once.
    opened_.wait(lock, [&] { return released_; });
    holding_ = false;
    // Wakes the destructor, which waits on the same condition for holding_ to fall.
    opened_.notify_all();
    return 0;
}

// May still be true just after release(), until the held thread has woken.
bool StepGate::holding() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return holding_;
}

void StepGate::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
    }
    opened_.notify_all();
}

}  // namespace support

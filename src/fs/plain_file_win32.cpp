// Opening files on Windows.
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "fs/native.h"
#include "fs/plain_file.h"

namespace textfile {

std::FILE* openNative(const QString& path, const char* mode) {
    std::wstring wmode(mode, mode + std::strlen(mode));
    return _wfopen(reinterpret_cast<const wchar_t*>(path.utf16()), wmode.c_str());
}

std::FILE* openForWritingAlone(const QString& path) {
    // No other program may open it meanwhile, so nobody reads a half-written file.
    return _wfsopen(reinterpret_cast<const wchar_t*>(path.utf16()), L"wb", _SH_DENYRW);
}

PlainFile::PlainFile(const QString& path) : path_(path) {
    // Windows has no pipes among the files of a folder; a folder or a device
    // is told apart once the file is open.
    std::FILE* f = openNative(path, "rb");
    if (!f) {
        err_ = errno;
        return;
    }
    struct _stat64 st;
    const bool stated = _fstat64(_fileno(f), &st) == 0;
    const int type = stated ? int(st.st_mode & _S_IFMT) : 0;
    if (!stated || type != _S_IFREG) {
        err_ = !stated ? errno : type == _S_IFDIR ? EISDIR : 0;
        special_ = stated && type != _S_IFDIR;
        std::fclose(f);
        return;
    }
    size_ = std::int64_t(st.st_size);
    file_ = f;
    open_ = true;
    // The C library opens without sharing deletion: while the file is open no
    // other program can rename or delete it, so its name still leads to it.
    identity_ = folders::entryStatus(path).identity;
}

PlainFile::~PlainFile() {
    if (file_) std::fclose(file_);
}

// The C library opens a stream here: it is the file.
std::FILE* PlainFile::stream() const {
    return file_;
}

long long PlainFile::readSome(char* into, std::size_t size) const {
    return fs::native::readSome(file_, into, size);
}

}  // namespace textfile

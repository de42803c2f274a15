#pragma once

#include <QString>
#include <cstddef>
#include <cstdio>
#include <filesystem>

// The system calls behind the generic code of the file layer, one small
// function each: fs/*_posix.cpp defines them for Linux, fs/*_win32.cpp for
// Windows, and CMake compiles the one of the system it builds for. Only the
// sources of fs/ include this header; the rest of the program sees the file
// layer's own headers, which hold no system's types.
namespace fs::native {

// The content of an open file to the disk; 0 or the errno.
int syncFile(std::FILE* f);

// The folder's list of names to the disk; 0 or the errno.
int flushFolderNames(const QString& folder);

// Gives `from` the name `to`, refusing an existing entry of that name in the
// same step of the system; 0 or the errno (EEXIST for an entry in the way).
int renameWithoutReplacing(const QString& from, const QString& to);

// Gives `from` the name `to`, replacing a file of that name; 0 or the errno
// (EBUSY for a target another program holds open, where the system says so).
int renameReplacing(const QString& from, const QString& to);

// True when a failed replacing rename with this errno means that another
// program holds the target open, which the operator can put right.
bool heldOpenByAnother(int err);

// Deletes the entry itself: a file, an empty folder, or a link as a link
// (never what it leads to, whether that exists or not); 0 when it is gone or
// was not there, else the errno.
int removeEntry(const QString& path);

// The name of a folder's entry as the program spells it.
QString entryName(const std::filesystem::path& name);

// Reads up to `size` bytes of the open file into `into`: how many (0 at its
// end), or -1 when the system fails the read.
long long readSome(std::FILE* f, char* into, std::size_t size);

// Keeps the memory that worker threads free for the whole process to use
// again, instead of in arenas of their own that the allocator holds back from
// the others (nothing where the allocator has no such arenas).
void shareFreedMemory();

// The processors the process may run on, at least 1.
unsigned usableCores();

}  // namespace fs::native

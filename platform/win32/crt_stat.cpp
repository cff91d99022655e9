// The run time's _stat over the program's record (see mingw_prelude.h).
#include "platform/win32/win32_api.h"

int _stat(const char* path, struct _stat* buffer) {
    w32::StatData found{};
    if (w32::Stat(path, &found) != 0) {
        return -1;
    }
    *buffer = {};
    buffer->st_dev = found.dev;
    // The casts cut each value to the width of its _stat field, so high bits of a large inode,
    // mode or size are dropped.
    buffer->st_ino = static_cast<unsigned short>(found.ino);
    buffer->st_mode = static_cast<unsigned short>(found.mode);
    buffer->st_nlink = static_cast<short>(found.nlink);
    buffer->st_uid = static_cast<short>(found.uid);
    buffer->st_gid = static_cast<short>(found.gid);
    buffer->st_rdev = found.rdev;
    buffer->st_size = static_cast<LONG>(found.size);
    buffer->st_atime_ = found.atime;
    buffer->st_mtime_ = found.mtime;
    buffer->st_ctime_ = found.ctime;
    return 0;
}

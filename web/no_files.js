// The module is built without a file system, to keep it small: every path fails to open,
// as it should, since the only paths it is given are ones its caller could not read.
mergeInto(LibraryManager.library, {
  __syscall_open: function () {
    return -44; // ENOENT
  },
  __syscall_stat64: function () {
    return -44;
  },
});

// On Windows a library file open for its checks denies every other opener
// writing, deleting and renaming it, so that the file the system loader
// maps holds the bytes checked; and the library loaded from it is that file.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "library_loader.h"
#include "library_search.h"
#include "windows_text.h"

namespace kt38if::host {
namespace {

TEST(HeldFile, DeniesWritingDeletingAndRenaming) {
  const std::wstring library = wide_from_utf8(beside_program(KT38IF_LIBRARY_FILE_NAME));
  const std::string held = beside_program("held-library.dll");
  const std::wstring wide = wide_from_utf8(held);
  const std::wstring moved = wide + L".moved";
  ASSERT_NE(CopyFileW(library.c_str(), wide.c_str(), FALSE), 0);
  {
    // The file alone, as between its checks and its load: a loaded DLL
    // would deny writing to it by itself.
    LibraryFile file = LibraryFile::open(held);
    const DWORD every_share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    for (const DWORD access : {static_cast<DWORD>(GENERIC_WRITE), static_cast<DWORD>(DELETE)}) {
      const HANDLE other =
          CreateFileW(wide.c_str(), access, every_share, nullptr, OPEN_EXISTING, 0, nullptr);
      EXPECT_EQ(other, INVALID_HANDLE_VALUE) << "access " << access;
      if (other != INVALID_HANDLE_VALUE) {
        CloseHandle(other);
      }
    }
    EXPECT_EQ(DeleteFileW(wide.c_str()), 0);
    EXPECT_EQ(MoveFileExW(wide.c_str(), moved.c_str(), 0), 0);
    const Library loaded(std::move(file));
    EXPECT_NE(loaded.entry_points().puavmolw, nullptr);
  }
  DeleteFileW(moved.c_str());
  EXPECT_NE(DeleteFileW(wide.c_str()), 0);
}

}  // namespace
}  // namespace kt38if::host

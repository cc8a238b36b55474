#pragma once

#include <functional>
#include <string>

// File-system tests, path decomposition, user folders and paths relative to the start-up
// context. Tests follow symbolic links. Apart from the cases that return false, a failing
// file-system call throws boost::filesystem::filesystem_error (a std::exception).
//
// Wide paths are UTF-8 paths in wide form: widePath/narrowPath convert between the two and
// throw boost::locale::conv::conversion_error for text that is not valid UTF-8.
namespace vexa {

std::wstring widePath(const std::string& path);
std::string narrowPath(const std::wstring& path);

// True when anything exists at the path; the empty path gives false.
bool fileExists(const std::string& path);
bool fileExists(const std::wstring& path);
bool isDirectory(const std::string& path);

// Text after the last dot of the last element, lower-cased ("/a/.hidden" gives "hidden");
// empty without a dot or for "." and "..".
std::string getFileExtension(const std::string& path);
// The path without its last element ("/a/b/c.txt" gives "/a/b"); empty for a bare name.
std::string getFileParentPath(const std::string& path);
// The last element without its extension ("photo.tar.gz" gives "photo.tar").
std::string getFileName(const std::string& path);
// a + "/" + b, always with the separator.
std::string appendPathWithString(const std::string& a, const std::string& b);

// $HOME + "/Desktop/" and $HOME + "/Downloads/"; the account's home folder stands in when
// HOME is unset, and the result is empty when there is none.
std::string getDesktopFolder();
std::string getDownloadsFolder();
// The user's download folder (XDG_DOWNLOAD_DIR of the XDG user folders, else
// ~/Downloads) followed by "/".
std::string osxGetDownloadsFolder();
// A new path in the user's temporary folder ($TMPDIR, else /tmp) whose last element is a
// fresh upper-case UUID (36 characters) followed directly by the name.
std::string getTemporaryFilePath(std::string fileName);
std::string osxGetTemporaryFilePath(const char* fileName);

// The start-up context's resource or base folder, "/", the name. Empty, with a diagnostic,
// before a start-up context exists: a path relative to nothing would point at the root.
std::string getBundleResourceFolderPath(std::string name);
std::string getBundleResourceFilePath(std::string name);
std::string getOSXApplicationSupportFolderPath(std::string name);

// True when the path is a folder or was created now (one level; its parent must exist);
// false when another thread or process created it meanwhile. Throws for a missing parent,
// a file in the way or a refused creation.
bool ensureDir(const std::string& path);
bool ensureDir(const std::wstring& path);
// Deletes a folder with its contents; true when no folder is there (nothing is deleted).
bool rmDir(const std::wstring& path);
// Deletes one entry (file, link or empty folder); false when nothing is there.
bool rmFile(const std::wstring& path);
// Calls back with each existing entry's name and whether it is a folder, in listing order.
// False when the path is no folder.
bool iterateDir(const std::wstring& path, const std::function<void(const std::wstring&, bool)>& callback);
// Keeps the `count` most recently written regular files of the folder and deletes the
// others; folders and other kinds are left alone.
void LeaveNLastFilesInDstPath(unsigned long count, const std::wstring& path);
// Copies the file into the folder under its own name, replacing one of that name. False
// when the source is absent or the target no folder.
bool CopyFileW(const std::wstring& source, const std::wstring& targetFolder);
// Seconds since 1970; false (time untouched) when nothing is at the path.
bool GetFileLastWriteTime(const std::wstring& path, long& time);
// Renames within the same folder; false when the path is absent or the new name taken.
bool RenameFile(const std::wstring& path, const std::string& newName);

}  // namespace vexa

/*
 * Checks that VXSecureStore keeps values in a file of its own, apart from the plain settings of
 * the UserDefaults it is built on. The tests look at the store's answers and also at the raw bytes
 * and permission bits on disk, since a value can read back correctly and still lie in the wrong
 * place. They also cover the move of a plain value into the store and the recovery from a changed
 * mode or broken content.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/VXSecureStore.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives the permission bits without the file type. A failed stat gives 0, which matches neither
// expected mode, so a missing file fails the check.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST(VXSecureStore, ValuesLiveInAFileOfMode0600AndNotInThePlainSettings) {
    vxtest::ScopedUserFolders folders;
    ns::UserDefaults defaults("SecureStoreTest");
    VXSecureStore store(defaults);
    EXPECT_EQ(store.storePath(), (folders.configHome() / "SecureStoreTest" / "SecureStore.plist").string());
    EXPECT_FALSE(store.secureObjectForKey("oauth_token_secret"));
    ASSERT_TRUE(store.secureSetObject(ns::Value("s3cr3t-value"), "oauth_token_secret"));
    ASSERT_TRUE(store.secureSetObject(ns::Value("me@example.org"), "email"));
    EXPECT_EQ(modeOf(store.storePath()), 0600u);
    EXPECT_EQ(modeOf(std::filesystem::path(store.storePath()).parent_path().string()), 0700u);
    EXPECT_EQ(readAll(defaults.storePath()).find("s3cr3t"), std::string::npos);

    // Another store on the same target sees the same values; removal takes them out of the file.
    VXSecureStore again(defaults);
    EXPECT_EQ(again.secureStringForKey("oauth_token_secret"), "s3cr3t-value");
    // Removed through one store and looked up through the other: a store must not answer from a
    // private copy that has gone stale.
    EXPECT_TRUE(again.secureRemoveObjectForKey("oauth_token_secret"));
    EXPECT_FALSE(store.secureObjectForKey("oauth_token_secret"));
    EXPECT_EQ(store.secureStringForKey("email"), "me@example.org");
    EXPECT_EQ(readAll(store.storePath()).find("s3cr3t"), std::string::npos);
    // No temporary file is left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folders.configHome() / "SecureStoreTest")) ++files;
    EXPECT_EQ(files, 1);
}

TEST(VXSecureStore, APlainCopyIsMovedInAndDeletedFromTheSettings) {
    vxtest::ScopedUserFolders folders;
    ns::UserDefaults defaults("SecureStoreTest");
    defaults.setString("oauth_token_secret", "old-plain-secret");
    VXSecureStore store(defaults);
    EXPECT_EQ(store.secureStringForKey("oauth_token_secret"), "old-plain-secret");
    EXPECT_FALSE(defaults.objectForKey("oauth_token_secret"));
    EXPECT_EQ(readAll(defaults.storePath()).find("old-plain-secret"), std::string::npos);
    // The plain copy is gone by now, so a new store can find the value only if it was written to
    // the secure file.
    EXPECT_EQ(VXSecureStore(defaults).secureStringForKey("oauth_token_secret"), "old-plain-secret");
    // Writing a key also drops a plain copy written beside it.
    defaults.setString("email", "plain@example.org");
    // The value being written wins; the plain one beside it is dropped, not moved in over it.
    store.secureSetObject(ns::Value("new@example.org"), "email");
    EXPECT_FALSE(defaults.objectForKey("email"));
    EXPECT_EQ(store.secureStringForKey("email"), "new@example.org");
}

TEST(VXSecureStore, AWidenedOrCorruptFileIsHandledSafely) {
    vxtest::ScopedUserFolders folders;
    ns::UserDefaults defaults("SecureStoreTest");
    VXSecureStore store(defaults);
    ASSERT_TRUE(store.secureSetObject(ns::Value("v"), "email"));
    ::chmod(store.storePath().c_str(), 0644);
    // Reading is enough to bring the mode back from 0644 to 0600, and the value is still returned.
    EXPECT_EQ(store.secureStringForKey("email"), "v");
    EXPECT_EQ(modeOf(store.storePath()), 0600u);
    { std::ofstream(store.storePath(), std::ios::trunc) << "<plist><dict><key>email"; }
    // Broken content reads as no value, and the next write replaces it with a valid file.
    EXPECT_FALSE(store.secureObjectForKey("email"));
    EXPECT_TRUE(store.secureSetObject(ns::Value("w"), "email"));
    EXPECT_EQ(store.secureStringForKey("email"), "w");
}

}  // namespace

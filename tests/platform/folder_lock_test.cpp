// The lock on an output folder on Windows: a file of the user's alone, and what stops it when
// something else stands at its name.

#include "platform.h"

#include "files_and_code_page.h"
#include "fixtures.h"
#include "process_runner.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "file_security.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// The accounts that the entries of an access list's text ("D:P(A;;FA;;;S-1-...)(...)") name.
std::vector<std::string> Trustees(const std::string& accessList)
{
    std::vector<std::string> trustees;
    for (std::size_t open = accessList.find('('); open != std::string::npos; open = accessList.find('(', open + 1)) {
        const std::size_t close = accessList.find(')', open);
        const std::size_t trustee = accessList.rfind(';', close) + 1;
        trustees.push_back(accessList.substr(trustee, close - trustee));
    }
    return trustees;
}

class FolderLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto canonical = Platform::CanonicalFolder(Folder.Folder());
        ASSERT_TRUE(canonical);
        ASSERT_FALSE(UserSid.empty());
        LockName = ".quellgard-lock-" + UserSid;
        LockPath = *canonical + LockName;
        WriteFile(Folder.Path("mine"), PatternBytes(10, 1));
        UserName = Platform::TFolder(Folder.Folder()).OwnerName("mine");
        ASSERT_FALSE(UserName.empty());
    }

    TTempFolder Folder;
    const std::string UserSid = UserSidText();
    std::string LockName;
    std::string LockPath;
    std::string UserName;
};

// Held, the lock is a file under a name of the user's own that grants no one else anything (Wine
// shows every file's access list as granting SYSTEM too); a second take of it waits its turn.
TEST_F(FolderLock, IsAFileOfTheUsersAloneThatASecondTakeFindsHeld)
{
    {
        const Platform::TFolderLock lock(Folder.Folder());
        ASSERT_TRUE(lock.IsHeld());
        EXPECT_FALSE(lock.Blocker());
        EXPECT_EQ(Folder.Entries(), (std::vector<std::string>{LockName, "mine"}));
        const std::string access = AccessListText(LockPath);
        const auto trustees = Trustees(access);
        EXPECT_NE(std::find(trustees.begin(), trustees.end(), UserSid), trustees.end()) << access;
        for (const auto& trustee : trustees)
            EXPECT_TRUE(trustee == UserSid || trustee == "SY") << access;
        const Platform::TFolderLock second(Folder.Folder());
        EXPECT_FALSE(second.IsHeld());
        EXPECT_FALSE(second.Blocker());
    }
    EXPECT_EQ(Folder.Entries(), std::vector<std::string>{"mine"});
}

// A lock file of the user's own that no process holds (the system could not delete it, a power
// cut) is taken, and goes with its holder.
TEST_F(FolderLock, TakesTheUsersOwnLockFileLeftBehind)
{
    WriteFile(LockPath, PatternBytes(5, 2));
    {
        const Platform::TFolderLock lock(Folder.Folder());
        EXPECT_TRUE(lock.IsHeld());
        EXPECT_FALSE(lock.Blocker());
    }
    EXPECT_EQ(Folder.Entries(), std::vector<std::string>{"mine"});
}

// Whose name a blocker gives: the user's, or another account's.
enum class TBlockerOwner { User, AnotherAccount };

struct TBlockerCase {
    const char* Label;
    // Puts something at the lock's name; false when this system cannot make it here.
    std::function<bool(const TTempFolder& folder, const std::string& lockPath)> Make;
    TBlockerOwner Owner;
    // Made as a Linux link under Wine, which must go by Linux's own hand: Wine deletes a link's
    // target in its place.
    bool LinuxLink = false;
};

void PrintTo(const TBlockerCase& blocker, std::ostream* out)
{
    *out << blocker.Label;
}

std::string OwnerNameAt(const std::string& path)
{
    const std::size_t delimiter = path.find_last_of("\\/");
    return Platform::TFolder(path.substr(0, delimiter + 1)).OwnerName(path.substr(delimiter + 1));
}

// Another account's file: given away where the system lets the user (SYSTEM, with the privilege
// to), else under Wine to a Linux user of another's, whom Wine shows as another account.
bool GiveAway(const std::string& path)
{
    const std::string own = OwnerNameAt(path);
    if (SetOwnerText(path, "S-1-5-18"))
        return true;
    const std::size_t delimiter = path.find_last_of("\\/");
    return StartLinuxProgram(path.substr(0, delimiter + 1), {"chown", "65534:65534", path.substr(delimiter + 1)}) &&
           WaitFor([&] { return OwnerNameAt(path) != own; });
}

const TBlockerCase BlockerCases[] = {
    {"AFolder",
     [](const TTempFolder&, const std::string& lockPath) {
         MakeFolder(lockPath);
         return true;
     },
     TBlockerOwner::User},
    {"ASecondNameOfAnotherFile",
     [](const TTempFolder& folder, const std::string& lockPath) {
         return CreateHardLinkW(FileSystemPath(lockPath).c_str(), FileSystemPath(folder.Path("mine")).c_str(),
                                nullptr) != 0;
     },
     TBlockerOwner::User},
    {"ALinkToAnotherFile",
     [](const TTempFolder&, const std::string& lockPath) { return MakeSymbolicLink("mine", lockPath); },
     TBlockerOwner::User, true},
    {"AFileOfAnotherAccount",
     [](const TTempFolder&, const std::string& lockPath) {
         WriteFile(lockPath, PatternBytes(5, 3));
         return GiveAway(lockPath);
     },
     TBlockerOwner::AnotherAccount},
    {"AFileTheUserMayNotOpen",
     [](const TTempFolder&, const std::string& lockPath) {
         WriteFile(lockPath, PatternBytes(5, 4));
         if (!SetAccessListText(lockPath, "D:P(A;;FA;;;SY)"))
             return false;
         // Wine, run as root, opens it all the same.
         const HANDLE opened = CreateFileW(FileSystemPath(lockPath).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
         if (opened == INVALID_HANDLE_VALUE)
             return true;
         CloseHandle(opened);
         return false;
     },
     TBlockerOwner::User},
};

class FolderLockBlocked : public FolderLock, public ::testing::WithParamInterface<TBlockerCase> {};

// What stands at the lock's name and is not the user's lock file stops the lock, named with its
// owner for the message, and stays as it was.
TEST_P(FolderLockBlocked, NamesWhatStandsThereAndLeavesIt)
{
    if (!GetParam().Make(Folder, LockPath))
        GTEST_SKIP() << GetParam().Label << " cannot be made at the lock's name here";
    const auto entries = Folder.Entries();
    const std::string owner = GetParam().Owner == TBlockerOwner::User ? UserName : OwnerNameAt(LockPath);
    if (GetParam().Owner == TBlockerOwner::AnotherAccount) {
        ASSERT_NE(owner, UserName);
    }
    {
        const Platform::TFolderLock lock(Folder.Folder());
        EXPECT_FALSE(lock.IsHeld());
        ASSERT_TRUE(lock.Blocker());
        EXPECT_EQ(lock.Blocker()->Path, LockPath);
        EXPECT_EQ(lock.Blocker()->Owner, owner);
    }
    EXPECT_EQ(Folder.Entries(), entries);
    EXPECT_EQ(ReadFile(Folder.Path("mine")), PatternBytes(10, 1));
    if (GetParam().LinuxLink && StartLinuxProgram(Folder.Folder(), {"rm", "--", LockName})) {
        EXPECT_TRUE(WaitFor([&] { return Folder.Entries() == std::vector<std::string>{"mine"}; }));
    }
}

INSTANTIATE_TEST_SUITE_P(AtTheLocksName, FolderLockBlocked, ::testing::ValuesIn(BlockerCases),
                         [](const ::testing::TestParamInfo<TBlockerCase>& blocker) { return blocker.param.Label; });

} // namespace
#endif

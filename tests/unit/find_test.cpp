// The POSIX side of the disc search: drive letters through a private Wine
// drive table, wildcards matched byte by byte, reads through drive paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/platform.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the life of the object.
class env_var {
public:
    env_var(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~env_var()
    {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    env_var(const env_var&) = delete;
    env_var& operator=(const env_var&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Points the drive letters without a drive table entry at another folder
// than /mnt for the life of the object.
class mount_root {
public:
    explicit mount_root(const fs::path& folder) : root_(folder.string() + "/"), old_(os_mount_root)
    {
        os_mount_root = root_.c_str();
    }
    ~mount_root() { os_mount_root = old_; }
    mount_root(const mount_root&) = delete;
    mount_root& operator=(const mount_root&) = delete;

private:
    std::string root_;
    const char* old_;
};

// A scratch folder as WINEPREFIX, whose dosdevices/q: is the disc folder,
// and whose mnt folder (empty at first) stands for /mnt.
class drive_q {
public:
    drive_q() : prefix_("WINEPREFIX", dir_.path().c_str()), mnt_(dir_.file("mnt"))
    {
        fs::create_directories(disc());
        fs::create_directories(mnt());
        fs::create_directories(dir_.file("dosdevices"));
        fs::create_directory_symlink(disc(), dir_.file("dosdevices") / "q:");
    }
    fs::path disc() const { return dir_.file("disc"); }
    fs::path dosdevices() const { return dir_.file("dosdevices"); }
    fs::path mnt() const { return dir_.file("mnt"); }
    void put(const std::string& name, size_t size) const
    {
        write_bytes(disc() / name, std::vector<uint8_t>(size, 0x5A));
    }

private:
    scratch_dir dir_;
    env_var prefix_;
    mount_root mnt_;
};

// The entries that the search yields, in its order.
std::vector<find_entry> listing(const std::string& pattern)
{
    std::vector<find_entry> found;
    find_entry entry;
    find_search* s = find_first(pattern.c_str(), &entry);
    if (!s) {
        return found;
    }
    do {
        found.push_back(entry);
    } while (find_next(s, &entry));
    EXPECT_FALSE(find_next(s, &entry)) << "the search goes on after its end";
    find_close(s);
    return found;
}

// Every name that the search yields, with its size; empty when the search
// finds nothing.
std::map<std::string, uint32_t> search(const std::string& pattern)
{
    std::map<std::string, uint32_t> found;
    for (const find_entry& entry : listing(pattern)) {
        EXPECT_TRUE(found.emplace(entry.name, entry.size).second) << "listed twice: " << entry.name;
    }
    return found;
}

std::set<std::string> names(const std::map<std::string, uint32_t>& found)
{
    std::set<std::string> out;
    for (const auto& [name, size] : found) {
        out.insert(name);
    }
    return out;
}

struct match_case {
    const char* wildcard;
    std::set<std::string> found;
};

TEST(PosixFind, WildcardsMatchBytesAndFoldOnlyAsciiLetters)
{
    drive_q q;
    const char* files[] = {
        "A.PCM", "a.pcm", "AB.PCM", "ABC.PCM", "A.PCMX",   "B.PC.PCM", "@.PCM",       "`.PCM",
        "[.PCM", "{.PCM", "\\.PCM", "|.PCM",   "\xc9.PCM", "\xe9.PCM", "\x83\\X.PCM",
    };
    for (const char* f : files) {
        q.put(f, 2);
    }
    const std::set<std::string> one_byte = {"A.PCM", "a.pcm",  "@.PCM", "`.PCM",    "[.PCM",
                                            "{.PCM", "\\.PCM", "|.PCM", "\xc9.PCM", "\xe9.PCM"};
    std::set<std::string> every_pcm = one_byte;
    every_pcm.insert({"AB.PCM", "ABC.PCM", "B.PC.PCM", "\x83\\X.PCM"});
    std::set<std::string> everything = every_pcm;
    everything.insert("A.PCMX");

    const match_case cases[] = {
        {"*.PCM", every_pcm},       {"*.pcm", every_pcm},
        {"*", everything},          {"?.PCM", one_byte},
        {"A?.PCM", {"AB.PCM"}},     {"A??.PCM", {"ABC.PCM"}},
        {"??.PCM", {"AB.PCM"}},     {"a.PCM", {"A.PCM", "a.pcm"}},
        {"*.PCMX", {"A.PCMX"}},     {"*.PC", {}},
        {"*PC.PCM", {"B.PC.PCM"}},  {"@.PCM", {"@.PCM"}},
        {"[.PCM", {"[.PCM"}},       {"\\.PCM", {"\\.PCM"}},
        {"\xc9.PCM", {"\xc9.PCM"}}, {"\x83\\*", {"\x83\\X.PCM"}},
    };
    for (const match_case& c : cases) {
        EXPECT_EQ(names(search(std::string("q:\\") + c.wildcard)), c.found) << c.wildcard;
    }
}

TEST(PosixFind, ListsFoldersWithSizeZeroAndFilesWithTheirSize)
{
    drive_q q;
    q.put("A.PCM", 7);
    q.put("EMPTY.PCM", 0);
    fs::create_directory(q.disc() / "DIR.PCM");
    q.put("DIR.PCM/IN.PCM", 5);
    const std::map<std::string, uint32_t> expected = {{"A.PCM", 7},
                                                      {"EMPTY.PCM", 0},
                                                      {"DIR.PCM", 0}};
    EXPECT_EQ(search("q:\\*.PCM"), expected);
    // Only the root is searched, and "." and ".." are no entries.
    EXPECT_EQ(names(search("q:\\*")), names(expected));
}

TEST(PosixFind, ListsNamesInTheOrderOfWindowsFileSystems)
{
    drive_q q;
    // Letters as upper case (so before "_" and "["), then byte by byte.
    const std::vector<std::string> in_order = {
        "10.PCM", "9.PCM", "A.PCM",  "a.PCM", "AB.PCM", "A_B.PCM",
        "b.PCM",  "Z.PCM", "zz.PCM", "[.PCM", "_A.PCM", "\xe9.PCM",
    };
    for (const char* f : {"b.PCM", "_A.PCM", "A_B.PCM", "zz.PCM", "a.PCM", "\xe9.PCM", "9.PCM",
                          "AB.PCM", "[.PCM", "A.PCM", "Z.PCM", "10.PCM"}) {
        q.put(f, 1);
    }
    std::vector<std::string> listed;
    for (const find_entry& e : listing("q:\\*.PCM")) {
        listed.push_back(e.name);
    }
    EXPECT_EQ(listed, in_order);
}

TEST(PosixFind, DriveLettersMapThroughTheDriveTable)
{
    drive_q q;
    q.put("A.PCM", 2);
    // The mount point serves a letter that the drive table lacks, and only
    // then.
    fs::create_directories(q.mnt() / "q");
    write_bytes(q.mnt() / "q" / "M.PCM", {1});
    fs::create_directories(q.mnt() / "s");
    write_bytes(q.mnt() / "s" / "S.PCM", {1});
    const std::set<std::string> a = {"A.PCM"};
    EXPECT_EQ(names(search("q:\\*.PCM")), a);
    EXPECT_EQ(names(search("Q:\\*.PCM")), a);
    EXPECT_EQ(names(search("s:\\*.PCM")), std::set<std::string>{"S.PCM"});
    EXPECT_TRUE(search("*.PCM").empty()) << "a pattern without a drive root";
    EXPECT_TRUE(search("r:\\*").empty()) << "a letter without a folder";
    // A drive table entry that is not a folder does not count.
    write_bytes(q.dosdevices() / "r:", {1});
    EXPECT_TRUE(search("r:\\*").empty());
}

TEST(PosixFind, DriveTableDefaultsToHomeWine)
{
    scratch_dir home;
    fs::create_directories(home.file(".wine/dosdevices/q:"));
    write_bytes(home.file(".wine/dosdevices/q:/H.PCM"), {1, 2});
    env_var unset("WINEPREFIX", nullptr);
    env_var h("HOME", home.path().c_str());
    EXPECT_EQ(names(search("q:\\*.PCM")), std::set<std::string>{"H.PCM"});
}

TEST(PosixFind, ReadsTakeBackslashBytesAsPartOfTheName)
{
    drive_q q;
    // ソ then X: the second byte of ソ is a backslash.
    write_bytes(q.disc() / "\x83\\X.PCM", {1, 2, 3, 4});
    uint8_t buf[8] = {};
    size_t got = 0;
    ASSERT_EQ(file_read_at("q:\\\x83\\X.PCM", 1, buf, sizeof buf, &got), PLAT_OK);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + got), (std::vector<uint8_t>{2, 3, 4}));
    EXPECT_EQ(file_read_at("q:\\X.PCM", 0, buf, sizeof buf, &got), PLAT_NO_OPEN);
    EXPECT_EQ(file_read_at("r:\\\x83\\X.PCM", 0, buf, sizeof buf, &got), PLAT_NO_OPEN);
}

}  // namespace

// Shared pieces of the unit tests: the independently encoded Shift_JIS
// texts, console capture and scratch folders.
#ifndef ORUM_TEST_SUPPORT_H
#define ORUM_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os.h"
#include "sjis_expected.h"

// The Shift_JIS bytes that iconv made of the text filed under `key`.
inline std::string sjis(const std::string& key)
{
    for (const sjis_text& t : k_sjis_texts) {
        if (t.key == key) {
            return t.bytes;
        }
    }
    ADD_FAILURE() << "no text filed under " << key;
    return {};
}

// Runs `fn` and returns what it printed on standard output.
template <typename Fn>
std::string console_of(Fn fn)
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    fn();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// A fresh, empty folder that is removed with everything in it.
class scratch_dir {
public:
    scratch_dir()
    {
        static int serial = 0;
        auto base = std::filesystem::temp_directory_path();
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string stem = std::string("orum-") + (info ? info->name() : "test");
        for (char& c : stem) {
            if (c == '/') {
                c = '_';
            }
        }
        // create_directory is the test and the making in one step, so two
        // runs of the same test at once never share a folder.
        do {
            path_ = base / (stem + "-" + std::to_string(serial++));
        } while (!std::filesystem::create_directory(path_));
    }
    ~scratch_dir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    std::filesystem::path file(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// While it lives, the replacing write takes a named temporary file, as on a
// file system that refuses an unnamed one.
class named_temp {
public:
    explicit named_temp(bool on) { os_named_temp_forced = on; }
    ~named_temp() { os_named_temp_forced = false; }
    named_temp(const named_temp&) = delete;
    named_temp& operator=(const named_temp&) = delete;
};

// How many entries the folder `dir` holds.
inline size_t entries_in(const std::filesystem::path& dir)
{
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++n;
    }
    return n;
}

inline void write_bytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> read_bytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#endif

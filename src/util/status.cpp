#include "util/status.h"

#include "platform/platform.h"

namespace {

struct status_message {
    int code;
    const char* text;
};

// One table for every message.  Codes above -200 carry their own newline;
// the others are followed by the name tag and a newline.
constexpr status_message k_messages[] = {
    // パスが長すぎます。
    {ST_PATH_LONG, "\x83\x70\x83\x58\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42\n"},
    // ファイル名が長すぎます。
    {ST_NAME_LONG,
     "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7"
     "\x81\x42\n"},
    // 拡張子が長すぎます。
    {ST_EXT_LONG,
     "\x8a\x67\x92\xa3\x8e\x71\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42\n"},
    // ファイルが存在しません。
    {ST_NO_FILE,
     "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1"
     "\x81\x42\n"},
    // ドライブが無効です。
    {ST_BAD_DRIVE,
     "\x83\x68\x83\x89\x83\x43\x83\x75\x82\xaa\x96\xb3\x8c\xf8\x82\xc5\x82\xb7\x81\x42\n"},
    // ファイルが見つかりません。>
    {ST_NOT_FOUND,
     "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9"
     "\x82\xf1\x81\x42> "},
    // このファイルは非対応です。>
    {ST_UNSUPPORTED,
     "\x82\xb1\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x94\xf1\x91\xce\x89\x9e\x82\xc5"
     "\x82\xb7\x81\x42> "},
    // 不正な引数が入力されました。in
    {ST_BAD_ARG,
     "\x95\x73\x90\xb3\x82\xc8\x88\xf8\x90\x94\x82\xaa\x93\xfc\x97\xcd\x82\xb3\x82\xea\x82\xdc"
     "\x82\xb5\x82\xbd\x81\x42in "},
    // メモリが確保できません。in
    {ST_NO_MEMORY,
     "\x83\x81\x83\x82\x83\x8a\x82\xaa\x8a\x6d\x95\xdb\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1"
     "\x81\x42in "},
    // ファイルの読み込みに失敗しました。in
    {ST_READ_FAIL,
     "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8"
     "\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42in "},
    // ファイルの書き込みに失敗しました。in
    {ST_WRITE_FAIL,
     "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8"
     "\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42in "},
};

constexpr int k_tagged_band = -200;  // this code and below name their tag

}  // namespace

const char* status_text(int code)
{
    for (const status_message& m : k_messages) {
        if (m.code == code) {
            return m.text;
        }
    }
    return nullptr;
}

int errormes(int code, const char* tag)
{
    if (code >= ST_FAILED) {
        return code;
    }
    con_text("Error!  ");
    const char* text = status_text(code);
    if (code > k_tagged_band) {
        if (text) {
            con_text(text);
        }
        return ST_FAILED;
    }
    if (!tag) {
        return errormes(ST_BAD_ARG, "errormes");
    }
    // The tag is data (a path, a file name): it goes out as it is.
    con_text(text ? text : "in ");
    con_data(tag);
    con_text("\n");
    return ST_FAILED;
}

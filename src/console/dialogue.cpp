#include "console/dialogue.h"

#include <string>

#include "disc/disc.h"
#include "disc/messages.h"
#include "extract/epk_batch.h"
#include "extract/pcm_batch.h"
#include "platform/platform.h"
#include "util/answer.h"
#include "util/status.h"
#include "util/tell.h"

void print_title()
{
    con_text("ORUM -Vendrasil RPG-  Voice Extractor v1.01\n");
    con_text("Unofficial tool; the voices belong to the makers of the game.\n\n");
}

namespace {

bool is_ascii_letter(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// True for an answer that names a drive the way Windows writes one: "D:",
// "D:\\" or "D:/".
bool looks_like_drive(const std::string& typed)
{
    bool colon = typed.size() >= 2 && typed[1] == ':';
    return colon &&
           (typed.size() == 2 || (typed.size() == 3 && (typed[2] == '\\' || typed[2] == '/')));
}

bool is_ascii_alnum(char c)
{
    return is_ascii_letter(static_cast<unsigned char>(c)) || (c >= '0' && c <= '9');
}

// True when `typed` ends in an extension: a dot, then one to four letters
// or digits ("game.cue", "disc.iso").
bool ends_in_extension(const std::string& typed)
{
    size_t dot = typed.rfind('.');
    if (dot == std::string::npos || dot == 0 || typed.size() - dot - 1 > 4 ||
        dot + 1 == typed.size()) {
        return false;
    }
    for (size_t i = dot + 1; i < typed.size(); ++i) {
        if (!is_ascii_alnum(typed[i])) {
            return false;
        }
    }
    return true;
}

// True when the answer at the drive prompt is the path of an image or a
// folder, which only the command line takes: it holds a separator, ends in
// an extension, or names something that is there.  A drive written as
// Windows writes one, or a word such as "dd", is no path.
bool is_typed_path(const std::string& typed)
{
    if (typed.size() < 2 || looks_like_drive(typed)) {
        return false;
    }
    return typed.find_first_of("/\\") != std::string::npos || ends_in_extension(typed) ||
           path_exists(typed);
}

void hint_at_typed_path(const std::string& typed)
{
    tell_hint(reason_of(msg::dialogue_typed_path, {shown_name(hint_command(data_utf8(typed)))}));
}

void print_drive_prompt()
{
    // ゲームディスクが入っているドライブ名を入力して下さい。
    con_text("\x83\x51\x81\x5b\x83\x80\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xaa\x93\xfc\x82\xc1"
             "\x82\xc4\x82\xa2\x82\xe9\x83\x68\x83\x89\x83\x43\x83\x75\x96\xbc\x82\xf0\x93\xfc"
             "\x97\xcd\x82\xb5\x82\xc4\x89\xba\x82\xb3\x82\xa2\x81\x42\n");
    con_text("drive letter >");
}

void print_menu()
{
    // カレントフォルダに音声ファイルを出力します。
    con_text("\x83\x4a\x83\x8c\x83\x93\x83\x67\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xc9\x89\xb9"
             "\x90\xba\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8f\x6f\x97\xcd\x82\xb5\x82\xdc"
             "\x82\xb7\x81\x42\n");
    // 出力する音声の番号を入力して下さい。
    con_text("\x8f\x6f\x97\xcd\x82\xb7\x82\xe9\x89\xb9\x90\xba\x82\xcc\x94\xd4\x8d\x86\x82\xf0"
             "\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x89\xba\x82\xb3\x82\xa2\x81\x42\n\n");
    // 1 : EPKムービーファイル
    con_text("1 : EPK\x83\x80\x81\x5b\x83\x72\x81\x5b\x83\x74\x83\x40\x83\x43\x83\x8b\n");
    // 2 : PCM音声ファイル
    con_text("2 : PCM\x89\xb9\x90\xba\x83\x74\x83\x40\x83\x43\x83\x8b\n\n");
    // 0 : 終了
    con_text("0 : \x8f\x49\x97\xb9\n\nnumber >");
}

// The menu and the batch chosen there, on `disc`, the fourth disc when
// `disc4` says so (then without the disc question); `*quit` tells the
// answer 0.
int run_menu(const batch_disc& disc, bool disc4, batch_tally* tally, bool* quit)
{
    print_menu();
    std::string typed;
    int choice = get_answer(&typed);
    con_text("\n");
    switch (choice) {
    case '0':
        *quit = true;
        return ST_OK;
    case '1':
        return dec_epk_all(disc, tally);
    case '2':
        return disc4 ? pcm_batch(disc, RATE_DISC4, tally) : dec_pcm_all(disc, tally);
    default: {
        int status = errormes(ST_BAD_ARG, "Sound No.");
        refuse_answer(choice, typed,
                      {msg::dialogue_menu_prompt, msg::dialogue_menu_takes,
                       msg::dialogue_menu_choices});
        return status;
    }
    }
}

}  // namespace

char ask_drive()
{
    hints_forget();
    print_title();
    print_drive_prompt();
    std::string typed;
    int drive = get_answer(&typed);
    con_text("\n");
    // A path is refused whatever its first character: the way out is told.
    const bool path = is_typed_path(typed);
    if (is_ascii_letter(drive) && !path) {
        return static_cast<char>(drive);
    }
    errormes(ST_BAD_DRIVE, nullptr);
    if (path) {
        hint_at_typed_path(typed);
    } else {
        refuse_answer(drive, typed,
                      {msg::dialogue_drive_prompt, msg::dialogue_drive_takes,
                       msg::dialogue_drive_choices});
    }
    return 0;
}

int run_dialogue(batch_tally* tally)
{
    char drive = ask_drive();
    if (!drive) {
        return BATCH_STOPPED;
    }
    batch_disc disc;
    disc.drive = drive;
    bool quit = false;
    return run_menu(disc, false, tally, &quit);
}

int run_dialogue_on(const batch_disc& disc, bool disc4, batch_tally* tally, bool* quit)
{
    hints_forget();
    print_title();
    return run_menu(disc, disc4, tally, quit);
}

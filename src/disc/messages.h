// Every text that the tool adds for people (its reasons, hints and help),
// in English and in Japanese: one table (disc/messages.def), one entry per
// text, each known by its identifier.  A text's parameters are numbered,
// {1}, {2}..., the same in both languages, and filled in as data: a name
// that holds "{1}" stays as it is.
//
// The table lies in disc/, the bottom layer, because every layer reports
// through it: the disc readers at the bottom give an identifier and its
// parameters, the console at the top prints the line.  It is nothing but
// text and the standard library, so it needs no OS header.
//
// A reason travels up as the `std::string why` that the layers already
// hand on: reason_of() packs an identifier and its parameters into it, and
// a reason still written in English is a plain string beside them.  Both
// may be joined to names ("game.img: " + why); reason_text() turns every
// packed reason of a line into the words of the language chosen, as the
// line goes out.  The seed's own Shift_JIS texts of standard output are
// not here.
#ifndef ORUM_DISC_MESSAGES_H
#define ORUM_DISC_MESSAGES_H

#include <cstddef>
#include <initializer_list>
#include <string>

// The identifiers, in the order of the table (disc/messages.def), and
// after them the number of them, which names no text.
enum class msg : unsigned short {
#define MESSAGE(id, en, ja) id,
#include "disc/messages.def"
#undef MESSAGE
    table_end
};

constexpr size_t MSG_COUNT = static_cast<size_t>(msg::table_end);

enum class msg_lang { en, ja };

// The identifier's name ("mds_damaged") and its text in `lang`, with its
// parameters unfilled; nullptr for a number that is no identifier.
const char* msg_name(msg id);
const char* msg_template(msg id, msg_lang lang);

// The text of `id` in `lang`, {n} replaced by the n-th of `params`.
std::string msg_text(msg id, msg_lang lang, std::initializer_list<std::string> params = {});

// The language of the texts told, English until one is chosen.
void msg_use(msg_lang lang);
msg_lang msg_language();

// The language that a locale's name gives: Japanese for a name that
// begins with "ja" ("ja_JP.UTF-8", "ja"), else English ("C", "POSIX", "").
msg_lang msg_lang_of_locale(const std::string& name);

// `id` and its parameters, packed for a `std::string why`.  A parameter
// may itself hold packed reasons ("read as a CUE sheet: {1}"), told in the
// same language; any other control byte of a parameter (which shown_name()
// leaves none of) becomes '?'.
std::string reason_of(msg id, std::initializer_list<std::string> params = {});

// The language that `carried` is told in when `lang` is chosen: `lang`
// where it holds a packed reason, else English (a text still written in
// English, whose names go out as they always have).
msg_lang reason_language(const std::string& carried, msg_lang lang);

// `carried` (a line, a reason, names joined to either) with each packed
// reason in it turned into its text in `lang`; what is not packed stays as
// it is.
std::string reason_text(const std::string& carried, msg_lang lang);

#endif

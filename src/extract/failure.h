// Why a file of a batch failed.  The place that sees the failure notes the
// name it concerns (the disc's file, or the WAV file that could not be
// written) and the reason in plain English; the batch tells it on standard
// error once the file's result line is out.
#ifndef ORUM_FAILURE_H
#define ORUM_FAILURE_H

#include <string>

// Notes why the file at hand fails; the first note of a file stands.
void failure_note(const std::string& subject, const std::string& why);

// Tells the note as "orum-voice: SUBJECT: WHY", or, when nothing was noted,
// that `name` could not be converted; then forgets it.
void failure_tell(const char* name);

// Forgets a note without telling it: a new file begins.
void failure_forget();

#endif

"""The language of standard error: a refused rip's reason in English or in
Japanese, as the locale or --lang chooses, and a damaged rip's reasons, its bytes in the encoding that a
reader of the stream expects, a character that the encoding lacks as '?',
and standard output the same bytes in every language."""

import os
import shlex
import struct
import subprocess
import time
import unicodedata

import harness
import disc_image  # from tools/, which the harness puts on the path
from harness import native_only

sample_disc = harness.load_tool_script("make-sample-disc")

LOCALE_VARS = ("LANGUAGE", "LANG", "LC_ALL", "LC_CTYPE", "LC_MESSAGES")

CHD_EN = 'a CHD image; convert it with: chdman extractcd -i {0} -o {1}'
CHD_JA = 'CHD イメージです。次のコマンドで変換してください: chdman extractcd -i {0} -o {1}'
CDI_EN = "a DiscJuggler image; convert it to an ISO or a BIN/CUE first"
CDI_JA = "DiscJuggler のイメージです。先に ISO か BIN/CUE に変換してください"


CUE_EN = "read as a CUE sheet: %s; give the rip's own sheet or its image instead"
CUE_JA = "CUE シートとして読み込めません: %s。リッピングしたときのシートか、イメージを指定してください"

# A damaged rip: its name, its bytes, the line told in English and in Japanese.
DAMAGED = [
    ("game.cue", b"FILE a.bin BINARY\nTRACK 01\n",
     CUE_EN % "track line without a mode", CUE_JA % "TRACK 行にモードがありません"),
    ("game.cue", b"FILE a.bin BINARY\nTRACK 01 MODE2/2324\nINDEX 01 00:00:00\n",
     CUE_EN % "unsupported track mode MODE2/2324",
     CUE_JA % "トラックのモード MODE2/2324 には対応していません"),
    ("game.toc", b"CD_ROM\nTRACK MODE1\n",
     "read as a cdrdao table of contents: the data track names no file",
     "cdrdao の目次ファイルとして読み込めません: データトラックのファイル名がありません"),
    ("game.ecm", b"ECM\0",
     "a damaged ECM image: it ends before its last record",
     "ECM イメージが壊れています: 最後のレコードより前で終わっています"),
]

CUT_EN = ("the image is cut short by {0} bytes: its volume takes {1}, the file holds {2}; the "
          "files that lie past its end cannot be converted: download it or rip the disc again")
CUT_JA = ("イメージが {0} バイト足りません（ボリュームは {1} バイト、ファイルは {2} バイト）。"
          "足りない部分にあるファイルは変換できません。ダウンロードし直すか、ディスクをリッピングし直してください")


USAGE = "usage: orum-voice [-o DIR] [--pcm] [--movie] [--disc4=DISC]... [--list] [DISC...]\n"
TRY_EN = "Try 'orum-voice --help' for more information.\n"
TRY_JA = "詳しくは 'orum-voice --help' を見てください。\n"

# A command line not understood, and an answer refused: what, the arguments,
# the input, the status, and standard error in English and in Japanese.
COMPLAINTS = [
    ("an unknown option", ["--bogus"], b"", 2,
     "orum-voice: unknown option '--bogus'\n" + USAGE + TRY_EN,
     "orum-voice: '--bogus' というオプションはありません\n" + USAGE + TRY_JA),
    ("--list without a disc", ["--list"], b"", 2,
     "orum-voice: option '--list' needs a disc to list (D: for the drive D:)\n" + USAGE + TRY_EN,
     "orum-voice: --list には一覧にするディスクを指定してください（ドライブ D: なら D:）\n"
     + USAGE + TRY_JA),
    ("a refused drive letter", [], b"5\n", 255,
     'orum-voice: "5" is not an answer: the drive letter takes a letter (d for the drive D:)\n',
     "orum-voice: 「5」は答えになりません。ドライブ名の質問には 英字 1 文字（ドライブ D: なら d）"
     "で答えてください\n"),
    ("a refused menu number", ["one"], b"5\n", 255,
     'orum-voice: "5" is not an answer: the number takes 1, 2 or 0\n',
     "orum-voice: 「5」は答えになりません。番号の質問には 1、2、0 のどれかで答えてください\n"),
]

# The locales and arguments of a run, and the language that it speaks.
CHOICES = [
    ({"LANG": "ja_JP.UTF-8"}, [], "ja"),
    ({"LANG": "C"}, [], "en"),
    ({"LANG": "C"}, ["--lang=ja"], "ja"),
    ({"LANG": "ja_JP.UTF-8"}, ["--lang=en"], "en"),
]

# Lines of --help in Japanese, each in its column.
HELP_JA = [
    "「ORUM -Vendrasil RPG-」のディスクから音声を取り出して、WAV ファイルにします。\n",
    "  -o, --output DIR  WAV ファイルをカレントフォルダではなく DIR に\n",
    "  -h, --help        このヘルプを表示して終了します\n",
    "  (y/n) >           y 4 枚目のディスク（18000 Hz）、n それ以外（22050 Hz）\n",
    "255 を返します。\n",
]


def columns(line):
    """The width of `line` on a terminal, a Japanese character two columns."""
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)


def chd_line(name, text, sheet=None):
    sheet = sheet or name[:-len(".chd")] + ".cue"
    quoted = ['"%s"' % n if not n.isascii() or " " in n else n for n in (name, sheet)]
    return "orum-voice: %s: %s\n" % (name, text.format(*quoted))


class Languages(harness.ToolCase):
    def setUp(self):
        super().setUp()
        (self.cwd / "game.chd").write_bytes(b"MComprHD" + bytes(100))
        (self.cwd / "game.cdi").write_bytes(bytes(200) + struct.pack("<II", 0x80000006, 72))

    def run_with(self, locale, *args, typed=b""):
        """The tool on `args`, `typed` its input, with only the locale
        variables of `locale` set; standard output and error into files."""
        env = {k: None for k in LOCALE_VARS}
        env.update(locale)
        return self.run_tool(typed, env=env, args=list(args))

    def errors(self, run):
        return run.stderr.replace(b"\r\n", b"\n") if harness.WINE else run.stderr

    def japanese_bytes(self, line, codec, locale):
        """A Japanese line as a file receives it: under Wine in the ANSI code
        page, 932 for a Japanese locale, 1252 for C."""
        if harness.WINE:
            codec = "cp932" if locale.get("LANG", "").startswith("ja") else "cp1252"
        return line.encode(codec, "replace")

    def wine_locale(self, locale):
        """Under Wine a Japanese locale must be there for Wine to take its
        display language and code page from it: compiled into the test's
        folder (LOCPATH), or None where it cannot be made."""
        if not harness.WINE or not locale.get("LANG", "").startswith("ja"):
            return locale
        return harness.compiled_locale(self.tmp, "UTF-8")

    def test_the_reason_in_the_language_chosen(self):
        english_out = self.run_with({"LANG": "C"}, "game.chd").stdout
        cases = [
            ({"LANG": "ja_JP.UTF-8"}, (), "ja", "utf-8"),
            ({"LANG": "C"}, (), "en", "ascii"),
            ({"LANG": "C"}, ("--lang=ja",), "ja", "utf-8"),
            ({"LANG": "ja_JP.UTF-8"}, ("--lang=en",), "en", "ascii"),
            ({"LC_ALL": "", "LC_MESSAGES": "ja_JP.UTF-8", "LANG": "C"}, (), "ja", "utf-8"),
            ({"LC_ALL": "C", "LC_MESSAGES": "ja_JP.UTF-8"}, (), "en", "ascii"),
            ({"LANG": "ja_JP.eucJP"}, (), "ja", "euc_jp"),
            ({"LANG": "ja_JP.SJIS"}, (), "ja", "cp932"),
            ({}, (), "en", "ascii"),
        ]
        if harness.WINE:
            # Wine takes the display language from the locale; the choice
            # by the order of the variables is the POSIX build's.
            cases = [c for c in cases if "LC_MESSAGES" not in c[0]
                     and c[0].get("LANG", "C") in ("C", "ja_JP.UTF-8")]
        for locale, args, lang, codec in cases:
            locale = self.wine_locale(locale)
            if locale is None:
                self.skipTest("no Japanese locale for Wine (localedef, glibc's sources)")
            for name, en, ja in (("game.chd", None, None), ("game.cdi", CDI_EN, CDI_JA)):
                with self.subTest(locale=locale, args=args, disc=name):
                    run = self.run_with(locale, *args, name)
                    if en:
                        line = "orum-voice: %s: %s\n" % (name, en if lang == "en" else ja)
                    else:
                        line = chd_line(name, CHD_EN if lang == "en" else CHD_JA)
                    want = (line.encode("ascii") if lang == "en"
                            else self.japanese_bytes(line, codec, locale))
                    self.assertEqual(self.errors(run), want)
                    self.assertEqual(run.status, 255)
                    self.assertEqual(run.stdout, english_out)

    def in_both(self, typed, *args):
        """The tool on `args` under a Japanese locale, and under it with
        --lang=en: standard output and status the same; a function that
        gives a Japanese line's bytes, and the two standard errors."""
        locale = self.wine_locale({"LANG": "ja_JP.UTF-8"})
        if locale is None:
            self.skipTest("no Japanese locale for Wine (localedef, glibc's sources)")
        ja = self.run_with(locale, *args, typed=typed)
        en = self.run_with(locale, "--lang=en", *args, typed=typed)
        self.assertEqual(ja.stdout, en.stdout)
        self.assertEqual(ja.status, en.status)
        return (lambda line: self.japanese_bytes(line, "utf-8", locale),
                self.errors(ja), self.errors(en))

    def test_a_damaged_rip_in_the_language_chosen(self):
        for name, data, en, ja in DAMAGED:
            with self.subTest(rip=name, line=en):
                (self.cwd / name).write_bytes(data)
                japanese, errors_ja, errors_en = self.in_both(b"", name)
                self.assertEqual(errors_ja, japanese("orum-voice: %s: %s\n" % (name, ja)))
                self.assertEqual(errors_en, ("orum-voice: %s: %s\n" % (name, en)).encode())

    def test_a_cut_image_up_front_in_the_language_chosen(self):
        folder = self.tmp / "disc"
        sample_disc.small_disc(folder)
        iso = self.tmp / "disc.iso"
        disc_image.make_iso(folder, iso)
        at = 100000  # past the directories, before the first voice file
        whole = iso.read_bytes()
        takes = int.from_bytes(whole[16 * 2048 + 80:16 * 2048 + 84], "little") * 2048
        (self.cwd / "cut.iso").write_bytes(whole[:at])
        japanese, errors_ja, errors_en = self.in_both(b"2\nn\n", "cut.iso")
        numbers = (takes - at, takes, at)
        line_en = "orum-voice: cut.iso: " + CUT_EN.format(*numbers) + "\n"
        line_ja = "orum-voice: cut.iso: " + CUT_JA.format(*numbers) + "\n"
        self.assertTrue(errors_en.startswith(line_en.encode()), errors_en)
        self.assertTrue(errors_ja.startswith(japanese(line_ja)), errors_ja)
        # The lines after it, of the files that fail, are not this one's.
        self.assertEqual(errors_ja.count(japanese("ダウンロードし直す")), 1, errors_ja)

    @native_only("the encodings of POSIX locales")
    def test_a_character_that_the_encoding_lacks_is_a_question_mark(self):
        name = "曲\U0001F3B5.chd"
        (self.cwd / name).write_bytes(b"MComprHD" + bytes(100))
        for codec, locale in (("euc_jp", "ja_JP.eucJP"), ("cp932", "ja_JP.SJIS"),
                              ("utf-8", "ja_JP.UTF-8")):
            with self.subTest(locale=locale):
                run = self.run_with({"LANG": locale}, name)
                line = chd_line(name, CHD_JA)
                if codec != "utf-8":
                    line = line.replace("\U0001F3B5", "?")
                self.assertEqual(self.errors(run), line.encode(codec))

    def test_a_value_of_lang_not_known(self):
        locale = self.wine_locale({"LANG": "ja_JP.UTF-8"})
        if locale is None:
            self.skipTest("no Japanese locale for Wine (localedef, glibc's sources)")
        run = self.run_with(locale, "--lang=fr", "game.chd")
        self.assertEqual(run.status, 2)
        first = self.errors(run).split(b"\n")[0]
        self.assertEqual(first, self.japanese_bytes(
            "orum-voice: --lang に指定できるのは ja か en です", "utf-8", locale))
        self.assertEqual(run.stdout, b"")

    def choices(self):
        """CHOICES, each locale as the build's run takes it; skips the test
        where Wine has no Japanese locale."""
        for locale, args, lang in CHOICES:
            locale = self.wine_locale(locale)
            if locale is None:
                self.skipTest("no Japanese locale for Wine (localedef, glibc's sources)")
            yield locale, args, lang

    def test_a_complaint_in_the_language_chosen(self):
        (self.cwd / "one").mkdir()
        (self.cwd / "one/A.PCM").write_bytes(bytes(100))
        for what, args, typed, status, en, ja in COMPLAINTS:
            outputs = set()
            for locale, extra, lang in self.choices():
                with self.subTest(what=what, locale=locale, args=extra):
                    run = self.run_with(locale, *(extra + args), typed=typed)
                    want = (en.encode("ascii") if lang == "en"
                            else self.japanese_bytes(ja, "utf-8", locale))
                    self.assertEqual(self.errors(run), want)
                    self.assertEqual(run.status, status)
                    outputs.add(run.stdout)
            with self.subTest(what=what, standard_output="the same"):
                self.assertEqual(len(outputs), 1, outputs)

    def test_help_in_the_language_chosen(self):
        helps = {}
        for locale, extra, lang in self.choices():
            with self.subTest(locale=locale, args=extra):
                # --lang counts after --help as well.
                run = self.run_with(locale, "--help", *extra)
                self.assertEqual(run.status, 0)
                self.assertEqual(self.errors(run), b"")
                helps.setdefault((lang, locale.get("LANG")), set()).add(run.stdout)
        english = helps[("en", "C")] | helps[("en", "ja_JP.UTF-8")]
        self.assertEqual(len(english), 1)
        english = english.pop().replace(b"\r\n", b"\n").decode("ascii")
        self.assertTrue(english.startswith(USAGE), english)
        told = helps[("ja", "ja_JP.UTF-8")].pop()
        text = told.decode("cp932" if harness.WINE else "utf-8").replace("\r\n", "\n")
        # Into a file under C: UTF-8, or Wine's code page 1252.
        self.assertEqual(helps[("ja", "C")], {self.japanese_bytes(told.decode(
            "cp932" if harness.WINE else "utf-8"), "utf-8", {"LANG": "C"})})
        # The synopsis is the English one; the paragraphs are the same.
        self.assertEqual(text.split("\n\n")[0], english.split("\n\n")[0])
        self.assertEqual(text.count("\n\n"), english.count("\n\n"))
        for line in HELP_JA:
            self.assertIn(line, text)
        widest = max(columns(line) for line in english.splitlines())
        for line in text.splitlines():
            self.assertLessEqual(columns(line), widest, line)
        if not harness.WINE:  # into a file, in the encoding of the locale's name
            run = self.run_with({"LANG": "ja_JP.eucJP"}, "--help")
            self.assertEqual(run.stdout, text.encode("euc_jp"))

    def batch_cases(self):
        """(what, args, typed, English lines, Japanese lines, as nobody):
        the reasons and hints of the batches, the listing and the disc
        question.  A reason that the system gives stays as it gives it."""
        sep = "\\" if harness.WINE else "/"
        for folder in ("nodisc", "sub", "sub/VOICE", "two", "one", "wdisc", "locked"):
            (self.cwd / folder).mkdir()
        (self.cwd / "sub/VOICE/A.PCM").write_bytes(bytes(100))
        (self.cwd / "two/EMPTY.PCM").write_bytes(b"")
        (self.cwd / "two/A.PCM").write_bytes(bytes(100))
        (self.cwd / "one/EMPTY.PCM").write_bytes(b"")
        (self.cwd / "wdisc/A.PCM").write_bytes(bytes(100))
        (self.cwd / "wdisc/B.PCM").write_bytes(bytes(100))
        refused = ('"x" is not an answer: the disc question takes y or n',
                   "「x」は答えになりません。ディスクの質問には y か nで答えてください")
        empty_line = ("an empty line is not an answer: the disc question takes y or n",
                      "空の行は答えになりません。ディスクの質問には y か nで答えてください")
        empty_file = ("EMPTY.PCM: the file is empty", "EMPTY.PCM: ファイルが空です")
        cases = [
            ("no voice file in the folder", ["--list", "nodisc"], b"",
             ["no voice file (E???.EPK, *.PCM) in the root of nodisc, where the game's disc "
              "has them: name that disc, a copy of its files or its rip"],
             ["nodisc のルートに 音声ファイル（E???.EPK, *.PCM）がありません。ゲームのディスクには"
              "ルートにあるので、そのディスクかファイルのコピー、またはイメージを指定してください"],
             False),
            ("the folder below that holds them", ["--list", "--pcm", "sub"], b"",
             ["no *.PCM file in the root of sub; only the root is searched, and its folder VOICE "
              "holds 1 of them: name it on the command line: orum-voice --pcm --list sub%sVOICE"
              % sep],
             ["sub のルートに *.PCM ファイルがありません。探すのはルートだけで、フォルダ VOICE に "
              "1 個あります。そのフォルダをコマンドラインで指定してください: "
              "orum-voice --pcm --list sub%sVOICE" % sep],
             False),
            ("the count of several", ["--pcm", "two"], b"",
             [empty_file[0], "1 of 2 files failed"],
             [empty_file[1], "2 個のファイルのうち 1 個が失敗しました"], False),
            ("answers that the disc question refuses, the count of one", ["one"], b"2\nx\n\nn\n",
             [refused[0], empty_line[0], empty_file[0], "1 of 1 file failed"],
             [refused[1], empty_line[1], empty_file[1], "1 個のファイルのうち 1 個が失敗しました"],
             False),
            ("the input ends at the disc question", ["one"], b"2\n",
             ["the input ended at the disc question (y: disc 4, n: any other)"],
             ["ディスクの質問の途中で入力が終わりました（y: ディスク 4、n: それ以外）"], False),
        ]
        if not harness.WINE:  # Wine's files are all writable to the user who runs it
            out = os.path.realpath(self.cwd / "locked")
            went = "the WAV files go into " + out
            cases.append(("a folder that the user cannot write", ["--pcm", "-o", "locked", "wdisc"],
                          b"", [went, "A.WAV: Permission denied", "B.WAV: Permission denied",
                                "2 of 2 files failed"],
                          ["WAV ファイルは %s に書き出します" % out, "A.WAV: Permission denied",
                           "B.WAV: Permission denied",
                           "2 個のファイルのうち 2 個が失敗しました"], True))
        return cases

    def test_the_reasons_of_the_batches_in_either_language(self):
        locale = self.wine_locale({"LANG": "ja_JP.UTF-8"})
        if locale is None:
            self.skipTest("no Japanese locale for Wine (localedef, glibc's sources)")
        for what, args, typed, english, japanese, as_nobody in self.batch_cases():
            preexec, exe = None, None
            if as_nobody:
                preexec, exe = self.as_nobody(self.cwd, self.prefix, self.prefix / "dosdevices")
                os.chmod(self.cwd / "locked", 0o555)
                self.addCleanup(os.chmod, self.cwd / "locked", 0o755)
            runs = {}
            for lang, extra, lines in (("ja", [], japanese), ("en", ["--lang=en"], english)):
                with self.subTest(what=what, lang=lang):
                    env = {k: None for k in LOCALE_VARS}
                    env.update(locale)
                    run = self.run_tool(typed, env=env, args=extra + args,
                                        preexec_fn=preexec, exe=exe)
                    told = "".join("orum-voice: %s\n" % line for line in lines)
                    want = (told.encode("ascii") if lang == "en"
                            else self.japanese_bytes(told, "utf-8", locale))
                    self.assertEqual(self.errors(run), want)
                    runs[lang] = run
            with self.subTest(what=what, standard_output="the same"):
                self.assertEqual(runs["ja"].stdout, runs["en"].stdout)
                self.assertEqual(runs["ja"].status, runs["en"].status)

    @native_only("the POSIX terminal; the Windows console has its own test")
    def test_on_a_terminal(self):
        """tmux shows the Japanese lines of a UTF-8 terminal, a reason's
        and a complaint's, and the English one under --lang=en."""
        for n, (args, line) in enumerate((
                (("game.chd",), chd_line("game.chd", CHD_JA)),
                (("--lang=en", "game.chd"), chd_line("game.chd", CHD_EN)),
                (("--bogus",), COMPLAINTS[0][5]))):
            with self.subTest(args=args):
                # A server of its own each, none waiting on another's end.
                socket = str(self.tmp / ("tmux-%d" % n))
                mark = "END%d" % n
                command = "cd %s && %s %s; echo %s; sleep 60" % (
                    shlex.quote(str(self.cwd)), shlex.quote(harness.EXE),
                    " ".join(args), mark)
                env = {k: v for k, v in os.environ.items() if k not in LOCALE_VARS}
                env["LANG"] = "ja_JP.UTF-8"
                tmux = ["tmux", "-u", "-S", socket]
                subprocess.run(tmux + ["new-session", "-d", "-x", "200", "-y", "20",
                                       "-e", "LANG=ja_JP.UTF-8", command],
                               env=env, check=True, timeout=30)
                self.addCleanup(subprocess.run, tmux + ["kill-server"],
                                capture_output=True)
                screen = ""
                for _ in range(200):
                    screen = subprocess.run(tmux + ["capture-pane", "-p", "-J"],
                                            capture_output=True, timeout=30,
                                            env=env).stdout.decode("utf-8")
                    if mark in screen:
                        break
                    time.sleep(0.05)
                subprocess.run(tmux + ["kill-server"], capture_output=True)
                for told in line.strip().split("\n"):
                    self.assertIn(told, screen)


if __name__ == "__main__":
    harness.main()

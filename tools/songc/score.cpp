// Reading the song score (the format is described in score.h).
#include "score.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace {

// A cell stores an instrument as a byte, its index plus one, so 128 fits with 0 left to mean no
// instrument.
constexpr int instrumentCountLimit = 128;
// Pattern numbers run 0..255, which is what one byte of the order list can hold.
constexpr int patternCountLimit = 256;

enum class Section { none, module, instrument, pattern };

// The state shared by the line parsers. It refers to the caller's score and error string, so both
// must outlive it. The meaning of current depends on section: startInstrument and startPattern set
// it, and a failure in either ends the parse before a later line could use the -1.
struct Reader {
    Score& score;
    std::string& error;
    int line = 0;
    Section section = Section::none;
    int current = -1;  // instrument index or pattern number of the section

    // Returns false in every case, so a caller can record the message and give up in one
    // expression, as in "return r.fail(...)" or "condition || r.fail(...)".
    bool fail(const std::string& what) {
        error = "line " + std::to_string(line) + ": " + what;
        return false;
    }
};

// '#' starts a comment at the start of a line or after a space; inside a
// word it is a sharp ("C#4").
std::vector<std::string> splitWords(const std::string& text) {
    // In "0 C#4 # lead" the first '#' follows a letter and stays, while the second follows a space
    // and cuts the rest. Since parseScore puts spaces round each ';' beforehand, a '#' directly
    // after a ';' also starts a comment.
    size_t comment = 0;
    while (comment < text.size() && !(text[comment] == '#' && (comment == 0 || std::isspace(uint8_t(text[comment - 1])))))
        comment++;
    std::vector<std::string> words;
    std::istringstream in(text.substr(0, comment));
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// Succeeds when the whole string is a decimal number within lo..hi; "12x" fails because strtol
// stops at the x. The value is written even when the range check fails, so callers must test the
// result before relying on it.
bool parseInt(const std::string& s, long lo, long hi, long& value) {
    // Without this test strtol would turn an empty string into 0 with end at the terminator, and a
    // bare "v" in a cell would pass as volume 0.
    if (s.empty()) return false;
    char* end = nullptr;
    value = std::strtol(s.c_str(), &end, 10);
    return *end == 0 && value >= lo && value <= hi;
}

// "C-4", "c#4", "off", "---".
bool parseNote(const std::string& s, uint8_t& note) {
    if (s == "off") return note = keyOffNote, true;
    if (s == "---") return note = 0, true;
    if (s.size() != 3) return false;
    static const int semitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    // Clearing bit 0x20 maps lower-case ASCII letters to upper case.
    char letter = char(s[0] & ~0x20);
    if (letter < 'A' || letter > 'G' || (s[1] != '-' && s[1] != '#') || s[2] < '0' || s[2] > '7') return false;
    // Notes count semitones from C-0 = 1, leaving 0 for no note. "C-4" gives 4 * 12 + 0 + 1 = 49
    // and "A#4" gives 48 + 9 + 1 + 1 = 59. "B-7" gives 96, the highest allowed; "B#7" would be 97
    // and is refused below.
    int n = (s[2] - '0') * 12 + semitones[letter - 'A'] + (s[1] == '#') + 1;
    if (n < 1 || n > 96) return false;
    note = uint8_t(n);
    return true;
}

// Row sets: "12", "0..31", "4/8", "4..60/8", comma-separated.
bool parseRows(const std::string& s, int rowCount, std::vector<int>& rows) {
    // Appends the rows in the order written and keeps duplicates, which is harmless because
    // callers store the same cell in each row. An empty item, as in "1,,2", fails in parseInt.
    std::stringstream list(s);
    std::string item;
    while (std::getline(list, item, ',')) {
        // By default an item runs to the end of the pattern, which is what a start with a step
        // needs: with 64 rows, "4/8" yields 4, 12, 20 and so on up to 60.
        long first, last = rowCount - 1, step = 1;
        std::string range = item;
        size_t slash = item.find('/');
        if (slash != std::string::npos) {
            if (!parseInt(item.substr(slash + 1), 1, rowCount, step)) return false;
            range = item.substr(0, slash);
        }
        size_t dots = range.find("..");
        if (dots != std::string::npos) {
            if (!parseInt(range.substr(0, dots), 0, rowCount - 1, first)) return false;
            // Using first as the lower bound refuses a reversed range such as "8..4".
            if (!parseInt(range.substr(dots + 2), first, rowCount - 1, last)) return false;
        } else {
            if (!parseInt(range, 0, rowCount - 1, first)) return false;
            // A plain number with no step means that single row, so the default end is pulled back
            // to it.
            if (slash == std::string::npos) last = first;
        }
        for (long r = first; r <= last; r += step) rows.push_back(int(r));
    }
    return !rows.empty();
}

// Returns a zero-based index, or -1. Undeclared entries are skipped because startInstrument can
// leave gaps in the list when numbers are given out of order.
int findInstrument(const Score& score, const std::string& name) {
    for (size_t i = 0; i < score.instruments.size(); i++)
        if (score.instruments[i].declared && score.instruments[i].name == name) return int(i);
    return -1;
}

struct EffectName {
    const char* name;
    uint8_t effect;
};
constexpr EffectName effectNames[] = {
    {"up", 1},     // portamento up
    {"down", 2},   // portamento down
    {"porta", 3},  // tone portamento
    {"pan", 8},    // set panning
    {"ofs", 9},    // sample offset
};

// Reads the words from..to-1 as one cell: the note must come first, then volume, effect and
// instrument in any order. Instrument names are looked up at once, so an instrument must be
// declared above the patterns that use it.
bool parseCell(Reader& r, const std::vector<std::string>& w, size_t from, size_t to, ScoreCell& cell) {
    cell = {};
    if (from >= to || !parseNote(w[from], cell.note)) return r.fail("expected a note, got '" + (from < to ? w[from] : "") + "'");
    bool haveEffect = false;
    for (size_t i = from + 1; i < to; i++) {
        const std::string& t = w[i];
        long v;
        size_t eq = t.find('=');
        if (t[0] == 'v' && parseInt(t.substr(1), 0, 64, v)) {
            // The offset keeps volume 0 apart from an empty volume field: "v0" is stored as 0x10
            // and "v64" as 0x50. A word such as "v80" is out of range and falls through to the
            // instrument lookup.
            cell.volume = uint8_t(0x10 + v);
        } else if (eq != std::string::npos) {
            const EffectName* e = nullptr;
            // The text before '=' must equal a whole name, so "porta=5" matches and "po=5" does
            // not.
            for (const EffectName& candidate : effectNames)
                if (t.compare(0, eq, candidate.name) == 0 && eq == std::string(candidate.name).size()) e = &candidate;
            if (!e) return r.fail("unknown effect '" + t + "'");
            // A cell has room for one effect and one parameter, so a second would overwrite the
            // first.
            if (haveEffect) return r.fail("a cell holds one effect");
            if (!parseInt(t.substr(eq + 1), 0, 255, v)) return r.fail("effect value 0..255 expected in '" + t + "'");
            cell.effect = e->effect;
            cell.param = uint8_t(v);
            haveEffect = true;
        } else {
            int k = findInstrument(r.score, t);
            if (k < 0) return r.fail("unknown instrument '" + t + "'");
            cell.instrument = uint8_t(k + 1);
        }
    }
    return true;
}

// Cells lie row by row, one per channel, and all three indices count from zero. With 4 channels,
// row 2 channel 1 is cell 2 * 4 + 1 = 9.
ScoreCell& cellAt(Score& score, int pattern, int row, int channel) {
    return score.patterns[pattern].cells[size_t(row) * score.channels + channel];
}

// Handles one line of the module section. Order lines append, so a long list can be split over
// several lines; whether the named patterns exist is checked at the end of parseScore, as they may
// be declared later.
bool parseModuleLine(Reader& r, const std::vector<std::string>& w) {
    Score& s = r.score;
    long v;
    if (w[0] == "order") {
        for (size_t i = 1; i < w.size(); i++) {
            if (!parseInt(w[i], 0, patternCountLimit - 1, v)) return r.fail("bad order entry '" + w[i] + "'");
            s.orders.push_back(uint8_t(v));
        }
        return s.orders.size() <= 256 || r.fail("more than 256 orders");
    }
    struct Field {
        const char* name;
        long lo, hi;
    };
    static const Field fields[] = {{"channels", 1, 32}, {"tempo", 1, 31}, {"bpm", 32, 255}, {"restart", 0, 255},
                                   {"samples-at", 0, 0x7fffffff}};
    for (const Field& f : fields) {
        if (w[0] != f.name) continue;
        if (w.size() != 2 || !parseInt(w[1], f.lo, f.hi, v)) return r.fail(std::string("bad value for ") + f.name);
        if (w[0] == "channels") {
            // Existing patterns were sized and indexed with the old channel count, so a change
            // here would make cellAt address the wrong cells.
            if (!s.patterns.empty()) return r.fail("channels must precede the patterns");
            s.channels = int(v);
        }
        if (w[0] == "tempo") s.tempo = int(v);
        if (w[0] == "bpm") s.bpm = int(v);
        if (w[0] == "restart") s.restart = int(v);
        if (w[0] == "samples-at") s.firstSampleOffset = uint32_t(v);
        return true;
    }
    return r.fail("unknown module field '" + w[0] + "'");
}

// Attributes of an instrument, from word i on.
bool parseInstrumentWords(Reader& r, const std::vector<std::string>& w, size_t i) {
    // Works on the instrument startInstrument made current, both for the rest of its heading line
    // (i = 3) and for each following line (i = 0). A repeated attribute replaces the earlier
    // value.
    ScoreInstrument& in = r.score.instruments[r.current];
    long v = 0, v2 = 0;
    // Consumes the next word as the value of the current key by advancing the loop's own i. It
    // fails without moving when the line has ended.
    auto number = [&](long lo, long hi, long& out) {
        return i + 1 < w.size() && parseInt(w[++i], lo, hi, out);
    };
    for (; i < w.size(); i++) {
        const std::string key = w[i];
        bool ok = true;
        if (key == "length") {
            ok = number(0, 0x7fffffff, v);
            // The value is stored before ok is tested, here and in the branches below; a failure
            // ends the whole parse.
            in.length = uint32_t(v);
        } else if (key == "bits") {
            ok = number(8, 16, v) && (v == 8 || v == 16);
            in.bits = uint8_t(v);
        } else if (key == "loop" && i + 1 < w.size() &&
                   (w[i + 1] == "none" || w[i + 1] == "forward" || w[i + 1] == "pingpong")) {
            // The word "loop" has two meanings. Followed by a kind, as in "loop forward 100 200",
            // it sets the sample loop's start and length; followed by numbers, as in "loop 1 3",
            // it reaches the later branch and sets the envelope loop's first and last points.
            const std::string kind = w[++i];
            in.loop = kind == "none" ? scoreLoopNone : kind == "forward" ? scoreLoopForward : scoreLoopPingPong;
            // Both numbers are required for every kind, including "none".
            ok = number(0, 0x7fffffff, v) && number(0, 0x7fffffff, v2);
            in.loopStart = uint32_t(v);
            in.loopLength = uint32_t(v2);
        } else if (key == "volume") {
            ok = number(0, 64, v);
            in.volume = uint8_t(v);
        } else if (key == "finetune") {
            ok = number(-128, 127, v);
            in.finetune = int8_t(v);
        } else if (key == "relnote") {
            ok = number(-96, 95, v);
            in.relativeNote = int8_t(v);
        } else if (key == "panning") {
            ok = number(0, 255, v);
            in.panning = uint8_t(v);
        } else if (key == "fadeout") {
            ok = number(0, 0xffff, v);
            in.fadeout = uint16_t(v);
        } else if (key == "envelope") {
            ScoreEnvelope& e = in.envelope;
            // A second envelope replaces the points of the first rather than adding to them.
            e.pointCount = 0;
            // The list ends at the first word without a colon, so "envelope 0:64 10:32 sustain 1"
            // takes two points and leaves "sustain" to the outer loop.
            while (i + 1 < w.size() && w[i + 1].find(':') != std::string::npos) {
                const std::string& p = w[++i];
                size_t colon = p.find(':');
                if (e.pointCount == scoreEnvelopePoints || !parseInt(p.substr(0, colon), 0, 0xffff, v) ||
                    !parseInt(p.substr(colon + 1), 0, 64, v2))
                    return r.fail("bad envelope point '" + p + "'");
                if (e.pointCount > 0 && v <= e.x[e.pointCount - 1]) return r.fail("envelope ticks must rise");
                e.x[e.pointCount] = uint16_t(v);
                e.y[e.pointCount] = uint16_t(v2);
                e.pointCount++;
            }
            ok = e.pointCount >= 2;
        } else if (key == "sustain") {
            ok = number(0, scoreEnvelopePoints - 1, v);
            in.envelope.sustainPoint = int(v);
        } else if (key == "loop") {
            // The second number may not be below the first, so the loop cannot end before it
            // starts. This also lets the check after the loop test loopEnd alone.
            ok = number(0, scoreEnvelopePoints - 1, v) && number(v, scoreEnvelopePoints - 1, v2);
            in.envelope.loopStart = int(v);
            in.envelope.loopEnd = int(v2);
        } else {
            return r.fail("unknown instrument field '" + key + "'");
        }
        if (!ok) return r.fail("bad value for " + key);
    }
    const ScoreEnvelope& e = in.envelope;
    // With no points yet the check is put off, so "sustain" may stand on a line before "envelope";
    // it runs again after every attribute line.
    if (e.sustainPoint >= 0 && e.sustainPoint >= e.pointCount && e.pointCount > 0)
        return r.fail("sustain point beyond the envelope");
    if (e.loopEnd >= 0 && e.loopEnd >= e.pointCount && e.pointCount > 0) return r.fail("loop beyond the envelope");
    return true;
}

bool startInstrument(Reader& r, const std::vector<std::string>& w) {
    long number;
    if (w.size() < 3 || !parseInt(w[1], 1, instrumentCountLimit, number))
        return r.fail("expected: instrument NUMBER NAME ...");
    Score& s = r.score;
    // Instruments may be declared in any order. Growing the list can leave undeclared gaps, which
    // parseScore reports once all lines are read.
    if (s.instruments.size() < size_t(number)) s.instruments.resize(number);
    ScoreInstrument& in = s.instruments[number - 1];
    if (in.declared) return r.fail("instrument " + w[1] + " declared twice");
    // Cells refer to instruments by name, so a duplicate would make the lookup ambiguous.
    if (findInstrument(s, w[2]) >= 0) return r.fail("instrument name '" + w[2] + "' used twice");
    in = {};
    in.declared = true;
    in.name = w[2];
    in.bits = 16;
    in.panning = 128;
    // Zero is a valid point index, so -1 stands for not given.
    in.envelope.sustainPoint = in.envelope.loopStart = in.envelope.loopEnd = -1;
    // Must be set before the call below, which finds its instrument through it.
    r.current = int(number - 1);
    return parseInstrumentWords(r, w, 3);
}

bool startPattern(Reader& r, const std::vector<std::string>& w) {
    long number, rows, from = -1;
    if (w.size() < 4 || !parseInt(w[1], 0, patternCountLimit - 1, number) || w[2] != "rows" ||
        !parseInt(w[3], 1, 256, rows))
        return r.fail("expected: pattern NUMBER rows ROWS [from PATTERN]");
    if (w.size() == 6 && w[4] == "from") {
        if (!parseInt(w[5], 0, patternCountLimit - 1, from)) return r.fail("bad pattern to copy");
    } else if (w.size() != 4) {
        return r.fail("expected: pattern NUMBER rows ROWS [from PATTERN]");
    }
    Score& s = r.score;
    // The list is resized before the reference is taken, since growing a vector can move its
    // elements.
    if (s.patterns.size() <= size_t(number)) s.patterns.resize(number + 1);
    ScorePattern& p = s.patterns[number];
    if (p.declared) return r.fail("pattern " + w[1] + " declared twice");
    p.declared = true;
    p.rows = int(rows);
    p.cells.assign(size_t(rows) * s.channels, ScoreCell{});
    if (from >= 0) {
        if (size_t(from) >= s.patterns.size() || !s.patterns[from].declared) return r.fail("pattern " + w[5] + " is not declared above");
        const ScorePattern& src = s.patterns[from];
        // Copies the rows both patterns have: from 64 rows into 32 the first 32 are taken, and
        // from 32 into 64 the rest stay blank.
        for (int row = 0; row < rows && row < src.rows; row++)
            for (int c = 0; c < s.channels; c++) cellAt(s, int(number), row, c) = scoreCell(s, int(from), row, c);
    }
    r.current = int(number);
    return true;
}

// Expects "ch" at word at and the number after it. The channel comes back counted from 1, so
// callers subtract 1 before indexing, and they also supply the error message.
bool parseChannel(Reader& r, const std::vector<std::string>& w, size_t at, long& channel) {
    return at + 1 < w.size() && w[at] == "ch" && parseInt(w[at + 1], 1, r.score.channels, channel);
}

// A line takes one of three forms: clear a channel, copy a channel from another pattern, or place
// events. Lines act in file order, so later ones overwrite cells set by earlier ones or copied by
// the pattern's heading.
bool parsePatternLine(Reader& r, const std::vector<std::string>& w) {
    Score& s = r.score;
    const int pattern = r.current;
    const int rowCount = s.patterns[pattern].rows;
    long channel;
    if (w[0] == "clear") {
        std::vector<int> rows;
        if (!parseChannel(r, w, 1, channel)) return r.fail("expected: clear ch N [rows SET]");
        if (w.size() == 5 && w[3] == "rows") {
            if (!parseRows(w[4], rowCount, rows)) return r.fail("bad row set '" + w[4] + "'");
        } else if (w.size() == 3) {
            for (int row = 0; row < rowCount; row++) rows.push_back(row);
        } else {
            return r.fail("expected: clear ch N [rows SET]");
        }
        for (int row : rows) cellAt(s, pattern, row, int(channel - 1)) = ScoreCell{};
        return true;
    }
    if (!parseChannel(r, w, 0, channel)) return r.fail("expected: ch N ...");
    if (w.size() >= 4 && w[2] == "from") {
        // Without a trailing "ch M" the copy reads the same channel number in the source pattern.
        long from, sourceChannel = channel;
        if (!parseInt(w[3], 0, patternCountLimit - 1, from) || size_t(from) >= s.patterns.size() ||
            !s.patterns[from].declared || from == pattern)
            return r.fail("ch N from PATTERN: pattern must be declared above");
        if (w.size() == 6 && !parseChannel(r, w, 4, sourceChannel)) return r.fail("bad source channel");
        if (w.size() != 4 && w.size() != 6) return r.fail("expected: ch N from PATTERN [ch M]");
        // Rows past the end of a shorter source keep what they already held; they are not cleared.
        for (int row = 0; row < rowCount && row < s.patterns[from].rows; row++)
            cellAt(s, pattern, row, int(channel - 1)) = scoreCell(s, int(from), row, int(sourceChannel - 1));
        return true;
    }
    // Events separated by ';': ROWSET CELL
    size_t i = 2;
    // In "ch 2 0/16 C-4 bass ; 8 off" the first event spans words 2..4 and, with 64 rows, fills
    // rows 0, 16, 32 and 48; the second sets row 8. A closing ';' is accepted, but two in a row
    // fail as a bad row set.
    while (i < w.size()) {
        size_t end = i;
        while (end < w.size() && w[end] != ";") end++;
        std::vector<int> rows;
        ScoreCell cell;
        if (!parseRows(w[i], rowCount, rows)) return r.fail("bad row set '" + w[i] + "'");
        if (!parseCell(r, w, i + 1, end, cell)) return false;
        // The whole cell is replaced, not merged: an event without a volume also removes the
        // volume that was there.
        for (int row : rows) cellAt(s, pattern, row, int(channel - 1)) = cell;
        i = end + 1;
    }
    return true;
}

}  // namespace

// Reads the text line by line, passing each line to the parser of its section, and then checks
// what can be known only at the end. It stops at the first error, leaving the score partly filled.
bool parseScore(const std::string& text, Score& score, std::string& error) {
    score = {};
    // Zero marks the channel count as not given; no pattern is accepted until it is set, because
    // the count fixes the size of its cells.
    score.channels = 0;
    Reader r{score, error};
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        r.line++;
        // ';' separates events: make it a word of its own.
        std::string spaced;
        for (char c : line) {
            if (c == ';') spaced += " ; ";
            else spaced += c;
        }
        std::vector<std::string> w = splitWords(spaced);
        if (w.empty()) continue;
        bool ok;
        if (w[0] == "module") {
            r.section = Section::module;
            ok = w.size() == 1 || r.fail("module takes no values");
        } else if (w[0] == "instrument") {
            r.section = Section::instrument;
            ok = startInstrument(r, w);
        } else if (w[0] == "pattern") {
            if (score.channels == 0) return r.fail("the module's channels must come first");
            r.section = Section::pattern;
            ok = startPattern(r, w);
        } else if (r.section == Section::module) {
            ok = parseModuleLine(r, w);
        } else if (r.section == Section::instrument) {
            ok = parseInstrumentWords(r, w, 0);
        } else if (r.section == Section::pattern) {
            ok = parsePatternLine(r, w);
        } else {
            ok = r.fail("text outside a section");
        }
        if (!ok) return false;
    }
    // These checks wait for the last line because declarations may come in any order. Their
    // messages therefore carry the number of the last line read.
    for (size_t i = 0; i < score.instruments.size(); i++)
        if (!score.instruments[i].declared) return r.fail("instrument " + std::to_string(i + 1) + " is missing");
    for (size_t i = 0; i < score.patterns.size(); i++)
        if (!score.patterns[i].declared) return r.fail("pattern " + std::to_string(i) + " is missing");
    // Every pattern in the list is known to be declared by now, so comparing with the size is
    // enough.
    for (uint8_t o : score.orders)
        if (o >= score.patterns.size()) return r.fail("order list names pattern " + std::to_string(o) + ", not declared");
    return true;
}

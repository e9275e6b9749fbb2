/*
 * Translates statement text written for SQLite, and the program's own function names, into text
 * the PostgreSQL server accepts. It also lists the server-side functions, operators, aggregates
 * and view that the translated text relies on. tokenize() cuts the text into tokens, folding
 * whitespace and comments to single blanks. A Rewriter then walks the tokens once, rewriting
 * words, calls, types and parameters, and adds or swaps text at token indexes it has marked ahead
 * of the walk. The resulting ServerSql carries the server text, the parameter names in $n order
 * and the spellings of the words seen. Translated text calls cx_ functions and operators such as
 * #~#, so serverDialectStatements() must have run on the database before it is used.
 */
#include "serversql.h"

#include <QMap>
#include <QVector>

namespace castrel {

namespace {

// The kinds a token can have. Space stands for any run of whitespace or any comment, always
// written out as one blank.
enum class Tok { Word, String, Quoted, Bracket, Param, Number, Punct, Space };

// One lexical piece of the statement; the rewriter keys its insertions and replacements by a
// token's index in the list.
struct Token {
    Tok kind;
    QString text;  // as written (for Bracket / Quoted: the name inside)
};

// Any character at or above 0x80 counts as part of a word, so a name in non-Latin letters forms
// one Word token rather than a run of Punct tokens.
bool wordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c.unicode() >= 0x80; }

// The length of a dollar-quote tag ("$f$", "$$") starting at i, else 0.
int dollarTag(const QString &s, int i)
{
    // Scans letters and underscores after the "$" and needs a second "$" to close the tag. "$f$"
    // gives 3 and "$$" gives 2, while "$1" or "$name" without a closing "$" give 0 and so are left
    // to the parameter branch.
    int k = i + 1;
    while (k < s.size() && (s[k].isLetter() || s[k] == QLatin1Char('_')))
        ++k;
    return k < s.size() && s[k] == QLatin1Char('$') ? k - i + 1 : 0;
}

QVector<Token> tokenize(const QString &s)
{
    QVector<Token> out;
    const int n = int(s.size());
    int i = 0;
    // Past the end this returns a null QChar, so the one-character lookaheads below need no bounds
    // check of their own.
    auto at = [&](int k) { return k < n ? s[k] : QChar(); };
    while (i < n) {
        const QChar c = s[i];
        const int start = i;
        // A run of whitespace of any length becomes a single blank token, so the output never
        // keeps the input's layout.
        if (c.isSpace()) {
            while (i < n && s[i].isSpace())
                ++i;
            out.push_back({Tok::Space, QStringLiteral(" ")});
        } else if (c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-')) {
            while (i < n && s[i] != QLatin1Char('\n'))
                ++i;
            out.push_back({Tok::Space, QStringLiteral(" ")});
        } else if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            const int end = s.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            out.push_back({Tok::Space, QStringLiteral(" ")});
        } else if (c == QLatin1Char('\'')) {
            ++i;
            while (i < n) {
                if (s[i] == QLatin1Char('\'')) {
                    if (at(i + 1) == QLatin1Char('\'')) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out.push_back({Tok::String, s.mid(start, i - start)});
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const int end = s.indexOf(close, i + 1);
            i = end < 0 ? n : end + 1;
            out.push_back({c == QLatin1Char('"') ? Tok::Quoted : Tok::Bracket, s.mid(start + 1, i - start - 2)});
        } else if (c == QLatin1Char(':') && at(i + 1) == QLatin1Char(':')) {
            // The server's own cast, in statements written for it.
            i += 2;
            out.push_back({Tok::Punct, QStringLiteral("::")});
        } else if (c == QLatin1Char('$') && dollarTag(s, i) > 0) {
            // A function body in the server's dollar quotes: kept verbatim.
            const int tag = dollarTag(s, i);
            const int end = s.indexOf(s.mid(i, tag), i + tag);
            i = end < 0 ? n : end + tag;
            out.push_back({Tok::String, s.mid(start, i - start)});
        } else if ((c == QLatin1Char(':') || c == QLatin1Char('@') || c == QLatin1Char('$')) && wordChar(at(i + 1))) {
            ++i;
            while (i < n && wordChar(s[i]))
                ++i;
            out.push_back({Tok::Param, s.mid(start + 1, i - start - 1).toLower()});
        } else if (c == QLatin1Char('?')) {
            ++i;
            while (i < n && s[i].isDigit())
                ++i;
            out.push_back({Tok::Param, QStringLiteral("?") + QString::number(out.size())});
        } else if (c.isDigit() || (c == QLatin1Char('.') && at(i + 1).isDigit())) {
            while (i < n && (s[i].isLetterOrNumber() || s[i] == QLatin1Char('.')
                             || ((s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))
                                 && (s[i - 1] == QLatin1Char('e') || s[i - 1] == QLatin1Char('E')))))
                ++i;
            out.push_back({Tok::Number, s.mid(start, i - start)});
        } else if (wordChar(c)) {
            while (i < n && wordChar(s[i]))
                ++i;
            out.push_back({Tok::Word, s.mid(start, i - start)});
        } else {
            static const char *twoChar[] = {"||", "<>", "!=", "<=", ">=", "==", "<<", ">>"};
            QString t(c);
            for (const char *p : twoChar)
                if (c == QLatin1Char(p[0]) && at(i + 1) == QLatin1Char(p[1]))
                    t = QString::fromLatin1(p, 2);
            i += int(t.size());
            out.push_back({Tok::Punct, t});
        }
    }
    return out;
}

bool is(const Token &t, const char *word)
{
    // Bracket names match keywords too, so "[table]" compares equal to "table". Quoted and String
    // tokens never do.
    return (t.kind == Tok::Word || t.kind == Tok::Bracket) && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isPunct(const Token &t, const char *p) { return t.kind == Tok::Punct && t.text == QLatin1String(p); }

// The emulated functions and SQLite's own that the server lacks or spells
// otherwise; all are installed by serverDialectStatements().
const QHash<QString, QString> &functionNames()
{
    // Built once on first use. Keys are lower-case SQLite or program names, which word() looks up
    // after lowering the word. The listed names map to the same name with the cx_ prefix, which
    // dialectStatements() creates.
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> h;
        for (const char *f : {"isnull", "left", "right", "cstr", "cdbl", "cdate", "format", "year", "month", "weekday",
                              "len", "instrb", "strcomp", "strftime", "date", "julianday", "instr", "typeof",
                              "substr", "length", "round", "printf", "abs", "quote"})
            h.insert(QString::fromLatin1(f), QStringLiteral("cx_") + QString::fromLatin1(f));
        // These four have a direct server equivalent, so they are renamed rather than emulated.
        h.insert(QStringLiteral("ifnull"), QStringLiteral("coalesce"));
        h.insert(QStringLiteral("char"), QStringLiteral("chr"));
        h.insert(QStringLiteral("unicode"), QStringLiteral("ascii"));
        h.insert(QStringLiteral("last_insert_rowid"), QStringLiteral("lastval"));
        return h;
    }();
    return names;
}

// Widens SQLite's integer and real names to the server's 64-bit and double types, so cast(x as
// int) keeps values larger than 32 bits. Any other type name is returned as written.
QString castType(const QString &t)
{
    const QString l = t.toLower();
    if (l == QLatin1String("integer") || l == QLatin1String("int"))
        return QStringLiteral("bigint");
    if (l == QLatin1String("real") || l == QLatin1String("float") || l == QLatin1String("double"))
        return QStringLiteral("double precision");
    return t;
}

// Single use: run() consumes the pending insertions and replacements with take(), and word() may
// change tokens ahead of the walk. A fresh Rewriter is needed for every statement.
class Rewriter {
public:
    explicit Rewriter(const QString &sql) : t_(tokenize(sql)) {}

    // Walks the tokens in order and appends each one's server text to out.text. Handlers may mark
    // a later index in extra_ (text put before that token) or replace_ (text put instead of it),
    // which the walk picks up when it gets there.
    ServerSql run()
    {
        ServerSql out;
        const int first = nextSolid(0);
        if (first < int(t_.size()) && is(t_[first], "pragma")) {
            out.text = QStringLiteral("select null where false");
            return out;
        }
        // Decided once for the whole statement; while it is set, word() also maps SQLite column
        // types.
        ddl_ = isTableDdl(first);
        QString &o = out.text;
        for (int i = 0; i < int(t_.size()); ++i) {
            // Insertions come before replacements, so text queued before a replaced token still
            // appears ahead of its replacement.
            if (extra_.contains(i))
                o += extra_.take(i);
            if (replace_.contains(i)) {
                o += replace_.take(i);
                continue;
            }
            const Token &k = t_[i];
            // Records each word's original spelling under its lower-case form. When a name appears
            // in several spellings, the last one seen is kept.
            if (k.kind == Tok::Word || k.kind == Tok::Bracket)
                out.spellings.insert(k.text.toLower(), k.text);
            switch (k.kind) {
            // Parameters are numbered by first appearance, and a repeated name reuses its number.
            // ":a = :b or :a" becomes "$1 = $2 or $1" with params ["a", "b"].
            case Tok::Param: {
                int n = int(out.params.indexOf(k.text));
                if (n < 0) {
                    out.params << k.text;
                    n = int(out.params.size()) - 1;
                }
                o += QLatin1Char('$') + QString::number(n + 1);
                break;
            }
            // Every quoted name is lowered. "Name" becomes name, while "my col" keeps its quotes
            // as "my col", since the blank is not a word character.
            case Tok::Quoted:
                // Names on the server are folded to lower case; a quoted name
                // keeps its quotes only where it needs them.
                o += plainName(k.text) ? k.text.toLower() : QLatin1Char('"') + k.text.toLower() + QLatin1Char('"');
                break;
            case Tok::Word:
            // word() returns the index of the last token it consumed, so the loop's ++i skips
            // keywords such as the NOT of "not glob".
            case Tok::Bracket: i = word(i, o); break;
            case Tok::Punct:
                // A unary plus is dropped entirely. A binary plus, one after a value or ")", is
                // kept.
                if (k.text == QLatin1String("+") && unaryPlus(i))
                    break;  // SQLite's "+x" keeps an index out of use; the server needs no such hint
                // Checked while the "(" is being written, so an alias queued for after the
                // matching ")" is in place before the walk reaches it.
                if (k.text == QLatin1String("("))
                    nameSubquery(i);
                o += k.text == QLatin1String("==") ? QStringLiteral("=") : k.text;
                break;
            // Numbers, strings, dollar-quoted bodies and blanks go out unchanged.
            default: o += k.text;
            }
        }
        // An insertion keyed one past the last token belongs at the very end, for example an alias
        // after a subquery that closes the statement.
        if (extra_.contains(int(t_.size())))
            o += extra_.take(int(t_.size()));
        // Set by "insert or ignore", whose "or ignore" was dropped. The conflict clause goes after
        // everything else, so "insert or ignore into t values (1)" ends in "values (1) on conflict
        // do nothing".
        if (ignoreConflicts_)
            o += QStringLiteral(" on conflict do nothing");
        return out;
    }

private:
    // Returns the size of the token list when only blanks remain, which callers test before
    // indexing.
    int nextSolid(int i) const
    {
        while (i < int(t_.size()) && t_[i].kind == Tok::Space)
            ++i;
        return i;
    }
    // The same, as a pointer that is null past the end.
    const Token *solid(int i) const
    {
        i = nextSolid(i);
        return i < int(t_.size()) ? &t_[i] : nullptr;
    }
    // True when the name could be written bare: not empty, not starting with a digit, and made
    // only of word characters.
    static bool plainName(const QString &n)
    {
        if (n.isEmpty() || n[0].isDigit())
            return false;
        for (QChar c : n)
            if (!wordChar(c))
                return false;
        return true;
    }

    // create [temp] table name ( ... ) or alter table name add [column] ...
    bool isTableDdl(int i) const
    {
        // Only the first non-blank tokens decide; a statement that starts with WITH or anything
        // else is never DDL here.
        const Token *a = solid(i);
        if (!a)
            return false;
        // Every ALTER statement counts, whatever follows.
        if (is(*a, "alter"))
            return true;
        if (!is(*a, "create"))
            return false;
        i = nextSolid(i) + 1;
        const Token *b = solid(i);
        if (b && (is(*b, "temp") || is(*b, "temporary"))) {
            i = nextSolid(i) + 1;
            b = solid(i);
        }
        if (!b || !is(*b, "table"))
            return false;
        // "create table x as select …" holds a query, not column definitions.
        for (int k = i; k < int(t_.size()); ++k) {
            if (isPunct(t_[k], "("))
                return true;
            if (is(t_[k], "as"))
                return false;
        }
        return false;
    }

    // "name as (select" right after WITH or after a comma that follows a CTE.
    bool cteStart(int as, int open) const
    {
        // Needs "(" right after AS and SELECT as the first word inside. This keeps "cast(x as
        // (...))" and column aliases from being taken for a CTE.
        if (open >= int(t_.size()) || !isPunct(t_[open], "("))
            return false;
        const Token *inside = solid(open + 1);
        if (!inside || !is(*inside, "select"))
            return false;
        int p = as - 1;
        while (p >= 0 && t_[p].kind == Tok::Space)
            --p;
        if (p < 0 || (t_[p].kind != Tok::Word && t_[p].kind != Tok::Bracket))
            return false;
        --p;
        while (p >= 0 && t_[p].kind == Tok::Space)
            --p;
        if (p < 0)
            return false;
        // "with t as (select" and "with recursive t as (select" both qualify. A later CTE
        // qualifies as ", u as (select" only when the comma follows the ")" that closed the one
        // before.
        if (is(t_[p], "with") || is(t_[p], "recursive"))
            return true;
        // ", name as (select": a later CTE of the same WITH, after a ")".
        if (!isPunct(t_[p], ","))
            return false;
        --p;
        while (p >= 0 && t_[p].kind == Tok::Space)
            --p;
        return p >= 0 && isPunct(t_[p], ")");
    }

    // Decides from the nearest non-blank token before the "+". Nothing before, a punctuation mark
    // other than ")", or an operator-like keyword (where, and, select …) makes it unary. A value,
    // a name or ")" makes it binary, as in "a + b".
    bool unaryPlus(int i) const
    {
        int p = i - 1;
        while (p >= 0 && t_[p].kind == Tok::Space)
            --p;
        if (p < 0)
            return true;
        const Token &b = t_[p];
        if (b.kind == Tok::Punct)
            return b.text != QLatin1String(")");
        static const QStringList words = {QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("not"),
                                          QStringLiteral("where"), QStringLiteral("on"), QStringLiteral("when"),
                                          QStringLiteral("then"), QStringLiteral("else"), QStringLiteral("select"),
                                          QStringLiteral("by"), QStringLiteral("set")};
        return b.kind == Tok::Word && words.contains(b.text.toLower());
    }

    // A subquery in FROM must have a name on the server; SQLite lets it go
    // without one.
    void nameSubquery(int open)
    {
        const Token *inside = solid(open + 1);
        if (!inside || !is(*inside, "select"))
            return;
        int p = open - 1;
        while (p >= 0 && t_[p].kind == Tok::Space)
            --p;
        if (p < 0 || !(is(t_[p], "from") || is(t_[p], "join")))
            return;
        const int close = closing(open);
        const Token *after = solid(close + 1);
        static const QStringList follow = {
            QStringLiteral("where"), QStringLiteral("group"), QStringLiteral("order"), QStringLiteral("limit"),
            QStringLiteral("union"), QStringLiteral("join"), QStringLiteral("left"), QStringLiteral("inner"),
            QStringLiteral("on"), QStringLiteral("having"), QStringLiteral("except"), QStringLiteral("intersect"),
            QStringLiteral("cross"), QStringLiteral("natural"), QStringLiteral("outer"), QStringLiteral("offset")};
        // A word after ")" that is not a clause keyword is taken as the existing alias; "as" also
        // counts, since it is not in the list. Otherwise an alias named after the "(" index is
        // queued. For "select * from (select 1) where x", the "(" is token 6, so " as cx_sub6"
        // lands before " where".
        if (after && (after->kind == Tok::Word || after->kind == Tok::Bracket || after->kind == Tok::Quoted)
            && !follow.contains(after->text.toLower()))
            return;  // named already
        extra_[close + 1] += QStringLiteral(" as cx_sub%1").arg(open);
    }

    // The index of the ")" closing the "(" at open, and the indexes of the
    // commas at its own level.
    int closing(int open, QVector<int> *commas = nullptr) const
    {
        int depth = 0;
        for (int k = open; k < int(t_.size()); ++k) {
            if (isPunct(t_[k], "("))
                ++depth;
            else if (isPunct(t_[k], ")")) {
                if (--depth == 0)
                    return k;
            } else if (depth == 1 && commas && isPunct(t_[k], ","))
                commas->push_back(k);
        }
        return int(t_.size());
    }

    // Rewrites the word at i (and what belongs with it); returns the index
    // of the last token consumed.
    int word(int i, QString &o)
    {
        const Token &k = t_[i];
        const QString l = k.text.toLower();
        const int nx = nextSolid(i + 1);
        // Function rewrites apply only when the word is directly followed by "(" (blanks allowed),
        // so a column named left or date is left alone.
        const bool call = nx < int(t_.size()) && isPunct(t_[nx], "(");
        if (call) {
            // With one argument, max and min stay aggregates. With two or more top-level arguments
            // they are SQLite's scalar forms, which the server spells greatest and least, so
            // max(a, b) becomes greatest(a, b).
            if ((l == QLatin1String("max") || l == QLatin1String("min"))) {
                QVector<int> commas;
                closing(nx, &commas);
                o += commas.isEmpty() ? l : (l == QLatin1String("max") ? QStringLiteral("greatest") : QStringLiteral("least"));
                return i;
            }
            // Writes the opening "(" itself and returns nx, so the call's own "(" is not written
            // again. The first argument is cast to text. group_concat(n) becomes
            // string_agg((n)::text,','), and group_concat(n, ';') becomes string_agg((n)::text,
            // ';').
            if (l == QLatin1String("group_concat")) {
                QVector<int> commas;
                const int close = closing(nx, &commas);
                o += QStringLiteral("string_agg((");
                if (commas.isEmpty())
                    extra_[close] += QStringLiteral(")::text,','");
                else
                    extra_[commas.first()] += QStringLiteral(")::text");
                return nx;
            }
            if (l == QLatin1String("iif")) {
                // A CASE, so that the two branches' types are settled as the
                // server settles a CASE's (two literals are texts); the
                // condition may be a number, as SQLite allows.
                QVector<int> commas;
                const int close = closing(nx, &commas);
                // Only the exact three-argument form is rewritten. iif(x, 1, 2) becomes "(case
                // when cx_truth(x) then 1 else 2 end)", with the blanks between arguments kept.
                // Other argument counts fall through and are written unchanged.
                if (commas.size() == 2) {
                    o += QStringLiteral("(case when cx_truth(");
                    replace_[commas[0]] = QStringLiteral(") then ");
                    replace_[commas[1]] = QStringLiteral(" else ");
                    replace_[close] = QStringLiteral(" end)");
                    return nx;
                }
            }
            // SQLite's total() gives 0.0 over no rows or only nulls, where sum gives null.
            // total(x) becomes "(coalesce(sum(x),0)::float8)", with the tail queued after the
            // call's ")".
            if (l == QLatin1String("total")) {
                o += QStringLiteral("(coalesce(sum");
                extra_[closing(nx) + 1] += QStringLiteral(",0)::float8)");
                return i;
            }
            // Changes the type token itself, the last word before the closing ")", so the walk
            // later writes the server's type. cast(x as integer) becomes cast(x as bigint).
            if (l == QLatin1String("cast")) {
                const int close = closing(nx);
                for (int a = close - 1; a > nx; --a) {
                    if (t_[a].kind == Tok::Word) {
                        t_[a].text = castType(t_[a].text);
                        break;
                    }
                }
                o += k.text;
                return i;
            }
            const auto f = functionNames().constFind(l);
            if (f != functionNames().cend()) {
                o += *f;
                return i;
            }
        }
        // The operator pairs with #~# and stands for "not glob". Returning nx consumes the GLOB
        // keyword.
        if (l == QLatin1String("not") && nx < int(t_.size()) && is(t_[nx], "glob")) {
            o += QStringLiteral("#!~#");
            return nx;
        }
        // A right-hand side of null, true, false, distinct or unknown keeps the server's own IS.
        // Otherwise "a is b" becomes "a is not distinct from b" and "a is not b" becomes "a is
        // distinct from b". For the negated form, returning nx drops the NOT.
        if (l == QLatin1String("is") && nx < int(t_.size())) {
            // SQLite's "a IS b" / "a IS NOT b" compare values, nulls equal.
            static const QStringList plain = {QStringLiteral("null"), QStringLiteral("true"), QStringLiteral("false"),
                                              QStringLiteral("distinct"), QStringLiteral("unknown")};
            const bool negated = is(t_[nx], "not");
            const int w = negated ? nextSolid(nx + 1) : nx;
            if (w < int(t_.size()) && !(t_[w].kind == Tok::Word && plain.contains(t_[w].text.toLower()))) {
                o += negated ? QStringLiteral("is distinct from") : QStringLiteral("is not distinct from");
                return negated ? nx : i;
            }
        }
        if (l == QLatin1String("as") && cteStart(i, nx)) {
            // A common table expression is computed once, as SQLite computes
            // one it uses more than once; the server would otherwise fold it
            // into its uses and compute its expressions once per row joined.
            o += QStringLiteral("as materialized");
            return i;
        }
        // Both spellings of SQLite's row id map to the server's physical row address.
        if (l == QLatin1String("rowid") || l == QLatin1String("_rowid_")) {
            // A row's own address, stable within the statement; "the first
            // row" by it is a tie-break among equal rows either way.
            o += QStringLiteral("ctid");
            return i;
        }
        // Custom operator created by dialectStatements(); its function turns the GLOB pattern into
        // an anchored regular expression.
        if (l == QLatin1String("glob")) {
            o += QStringLiteral("#~#");
            return i;
        }
        // Returns nx, so the collation name is always consumed. Pinyin maps to an ICU collation
        // and binary to "C", while any other name, such as nocase, drops the whole COLLATE clause.
        if (l == QLatin1String("collate") && nx < int(t_.size())) {
            const QString what = t_[nx].text.toLower();
            if (what == QLatin1String("pinyin"))
                o += QStringLiteral("collate \"zh-x-icu\"");
            else if (what == QLatin1String("binary"))
                o += QStringLiteral("collate \"C\"");
            // NOCASE: text columns compare without regard to case already.
            return nx;
        }
        // SQLite's temp schema prefix, as in "temp.t", becomes the server's session temporary
        // schema.
        if (l == QLatin1String("temp") && nx < int(t_.size()) && isPunct(t_[nx], ".")) {
            o += QStringLiteral("pg_temp");
            return i;
        }
        // The qualifier after BEGIN is dropped and the plain BEGIN is kept.
        if (l == QLatin1String("immediate") || l == QLatin1String("exclusive") || l == QLatin1String("deferred")) {
            // BEGIN IMMEDIATE: the server takes its locks row by row.
            return i;
        }
        // Only "or" directly after INSERT and followed by IGNORE is taken. Both words are dropped
        // and the conflict clause is appended in run().
        if (l == QLatin1String("or") && i > 0) {
            const Token *prev = nullptr;
            for (int p = i - 1; p >= 0; --p)
                if (t_[p].kind != Tok::Space) {
                    prev = &t_[p];
                    break;
                }
            if (prev && is(*prev, "insert") && nx < int(t_.size()) && is(t_[nx], "ignore")) {
                ignoreConflicts_ = true;
                return nx;
            }
        }
        // Applies to every matching word in a CREATE TABLE or ALTER statement, not only to a
        // column's type position.
        if (ddl_) {
            // Scans the rest of the column definition, stopping at a top-level comma or at the ")"
            // that closes the column list, and looks for NOCASE anywhere in it. The COLLATE
            // handler above drops the clause itself, so the case-insensitive behaviour moves into
            // the citext type.
            if (l == QLatin1String("text") || l == QLatin1String("memo")) {
                // citext when the column's definition (up to its comma)
                // says COLLATE NOCASE anywhere; that clause is dropped.
                int end = i + 1;
                bool nocase = false;
                for (int depth = 0; end < int(t_.size()); ++end) {
                    if (isPunct(t_[end], "("))
                        ++depth;
                    else if (isPunct(t_[end], ")") && --depth < 0)
                        break;
                    else if (depth == 0 && isPunct(t_[end], ","))
                        break;
                    else if (is(t_[end], "nocase"))
                        nocase = true;
                }
                o += nocase ? QStringLiteral("citext") : QStringLiteral("text");
                // A length such as text(255) is consumed with its parentheses, so "name text(50)"
                // becomes "name text".
                if (nx < int(t_.size()) && isPunct(t_[nx], "("))
                    return closing(nx);  // the length: no limit on the server either
                return i;
            }
            // Looks at the next three non-blank words. "integer primary key autoincrement" becomes
            // an identity column that the server numbers. Without all three words the type is only
            // widened to bigint.
            if (l == QLatin1String("integer")) {
                // INTEGER PRIMARY KEY AUTOINCREMENT: the engine's counter.
                const int p = nx, q = nextSolid(p + 1), a = nextSolid(q + 1);
                if (a < int(t_.size()) && is(t_[p], "primary") && is(t_[q], "key") && is(t_[a], "autoincrement")) {
                    o += QStringLiteral("bigint generated by default as identity primary key");
                    return a;
                }
                o += QStringLiteral("bigint");
                return i;
            }
            // The remaining type names each have a fixed server type and consume only their own
            // word.
            if (l == QLatin1String("currency")) {
                o += QStringLiteral("bigint");
                return i;
            }
            if (l == QLatin1String("yesno")) {
                o += QStringLiteral("integer");
                return i;
            }
            if (l == QLatin1String("datetime")) {
                o += QStringLiteral("text");
                return i;
            }
            if (l == QLatin1String("real")) {
                o += QStringLiteral("double precision");
                return i;
            }
            if (l == QLatin1String("blob")) {
                o += QStringLiteral("bytea");
                return i;
            }
        }
        // Both branches write the text. A bracketed or backquoted name therefore goes out bare,
        // without delimiters and in its original case.
        o += k.kind == Tok::Bracket ? k.text : k.text;
        return i;
    }

    // The tokens of the statement. word() may rewrite an entry ahead of the walk, as cast does for
    // its type name.
    QVector<Token> t_;
    // Entries are removed as the walk reaches them. Several handlers may append to the same index.
    QMap<int, QString> extra_;    // text to put before the token at an index
    QMap<int, QString> replace_;  // text to put instead of the token at an index
    // True for CREATE TABLE with column definitions and for any ALTER; enables the type mapping in
    // word().
    bool ddl_ = false;
    // Set by "insert or ignore"; makes run() append the conflict clause.
    bool ignoreConflicts_ = false;
};

} // namespace

// Builds a fresh Rewriter per call, since a Rewriter can run only once.
ServerSql toServerSql(const QString &sqliteStatement) { return Rewriter(sqliteStatement).run(); }

// Only the two PostgreSQL URI schemes, in any letter case, select the server; any other name is
// not a server URI.
bool isServerUri(const QString &name)
{
    return name.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

namespace {
// Declared here so that serverDialectStatements() can use the list defined further down.
QStringList dialectStatements();
}

// Returns the dialect list with extra copies added. A null or untyped literal cannot resolve an
// anyelement parameter, so each function whose text declares "(v anyelement" also gets a copy
// taking text. Only that exact text is matched, so a function whose first parameter has another
// name gets no copy.
QStringList serverDialectStatements()
{
    // Every function taking any value also takes a text, so that a literal
    // or a null (whose type the server cannot tell) finds its function.
    QStringList out;
    // Each original statement comes before its copy, so the list keeps the order that later
    // statements depend on.
    for (const QString &st : dialectStatements()) {
        out << st;
        // Functions that return anyelement are skipped: a polymorphic result needs a polymorphic
        // argument, so a text-only copy of them could not be created.
        if (st.contains(QLatin1String("(v anyelement")) && !st.contains(QLatin1String("returns anyelement")))
            out << QString(st).replace(QLatin1String("(v anyelement"), QLatin1String("(v text"));
    }
    return out;
}

namespace {
// The statements are meant to run in order. A SQL function body is checked when it is created, and
// each one calls only functions created above it. Each do block checks pg_operator or pg_proc
// before creating its operators or aggregates, and every function is created with "or replace", so
// running the list again on a database that already has them does not fail. The view at the end
// gives the program a table and index listing of the current schema under SQLite's name for it.
QStringList dialectStatements()
{
    // Dates are texts "yyyy-mm-dd" (optionally with a time after a blank or
    // "T"), also read as "yyyy/m/d" or "yyyy.m.d"; cx_ymd gives the date or
    // null, and every date function below goes through it, as the file
    // ledger's functions go through one parser.
    return {
        QStringLiteral("create extension if not exists citext"),
        QStringLiteral(R"(create or replace function cx_validdate(y integer, m integer, d integer) returns date language sql immutable as $f$
select case when y between 1 and 9999 and m between 1 and 12 and d >= 1
             and d <= extract(day from make_date(y, m, 1) + interval '1 month' - interval '1 day')
            then make_date(y, m, d) end $f$)"),
        QStringLiteral(R"(create or replace function cx_ymd(t text) returns date language sql immutable as $f$
select case when t ~ '^\d{4}-\d{2}-\d{2}([ T]|$)' then cx_validdate(substr(t, 1, 4)::integer, substr(t, 6, 2)::integer, substr(t, 9, 2)::integer)
            else (select cx_validdate(m[1]::integer, m[2]::integer, m[3]::integer)
                    from regexp_match(t, '^\s*(\d{1,4})[-/.](\d{1,2})[-/.](\d{1,2})(?:[ T].*)?\s*$') as m) end $f$)"),
        // SQLite's own date functions read only "yyyy-mm-dd", optionally
        // with a time after a blank or "T"; anything else is no date.
        QStringLiteral(R"(create or replace function cx_isoymd(t text) returns date language sql immutable as $f$
select case when t ~ '^\d{4}-\d{2}-\d{2}([ T]\d{2}:\d{2}(:\d{2}(\.\d+)?)?)?$'
            then cx_validdate(substr(t, 1, 4)::integer, substr(t, 6, 2)::integer, substr(t, 9, 2)::integer) end $f$)"),
        // The text of a value as the file ledger's CStr writes it: whole
        // numbers without a fraction, reals with up to 15 digits.
        QStringLiteral(R"(create or replace function cx_text(v anyelement) returns text language sql immutable as $f$
select case when v is null then null
            when pg_typeof(v) in ('double precision'::regtype, 'real'::regtype)
              then rtrim(rtrim(to_char(v::float8, 'FM999999999999990.99999999999999'), '0'), '.')
            when pg_typeof(v) = 'numeric'::regtype and v::text like '%.%'
              then rtrim(rtrim(v::text, '0'), '.')
            when pg_typeof(v) = 'boolean'::regtype then case when v::text = 'true' then '1' else '0' end
            else v::text end $f$)"),
        QStringLiteral("create or replace function cx_isnull(v anyelement) returns integer language sql immutable as "
                       "$f$ select case when v is null then -1 else 0 end $f$"),
        QStringLiteral("create or replace function cx_cstr(v anyelement) returns text language sql immutable as "
                       "$f$ select cx_text(v) $f$"),
        QStringLiteral(R"(create or replace function cx_cdbl(v anyelement) returns float8 language plpgsql immutable as $f$
begin
  if v is null then return 0; end if;
  return trim(cx_text(v))::float8;
exception when invalid_text_representation then
  raise exception '类型不匹配 (CDbl)';
end $f$)"),
        QStringLiteral(R"(create or replace function cx_cdate(v anyelement) returns text language plpgsql immutable as $f$
declare d date;
begin
  if v is null then return null; end if;
  d := cx_ymd(v::text);
  if d is null then raise exception '类型不匹配 (CDate)'; end if;
  return to_char(d, 'YYYY-MM-DD');
end $f$)"),
        QStringLiteral("create or replace function cx_format(v anyelement) returns text language sql immutable as "
                       "$f$ select cx_text(v) $f$"),
        QStringLiteral("create or replace function cx_format(v anyelement, f text) returns text language sql immutable as "
                       "$f$ select case when v is null then null when lower(f) = 'yyyy-mm-dd' "
                       "then coalesce(to_char(cx_ymd(v::text), 'YYYY-MM-DD'), cx_text(v)) else cx_text(v) end $f$"),
        QStringLiteral("create or replace function cx_year(v anyelement) returns integer language sql immutable as "
                       "$f$ select extract(year from cx_ymd(v::text))::integer $f$"),
        QStringLiteral("create or replace function cx_month(v anyelement) returns integer language sql immutable as "
                       "$f$ select extract(month from cx_ymd(v::text))::integer $f$"),
        QStringLiteral("create or replace function cx_weekday(v anyelement) returns integer language sql immutable as "
                       "$f$ select extract(dow from cx_ymd(v::text))::integer + 1 $f$"),
        QStringLiteral("create or replace function cx_left(v anyelement, n bigint) returns text language sql immutable as "
                       "$f$ select left(cx_text(v), greatest(n, 0)::integer) $f$"),
        QStringLiteral("create or replace function cx_right(v anyelement, n bigint) returns text language sql immutable as "
                       "$f$ select right(cx_text(v), greatest(n, 0)::integer) $f$"),
        // Characters counted as the program counts them: UTF-16 units.
        QStringLiteral("create or replace function cx_len(v anyelement) returns integer language sql immutable as "
                       "$f$ select char_length(cx_text(v)) $f$"),
        QStringLiteral("create or replace function cx_length(v anyelement) returns integer language sql immutable as "
                       "$f$ select char_length(cx_text(v)) $f$"),
        QStringLiteral("create or replace function cx_instrb(s anyelement, t text) returns integer language sql immutable as "
                       "$f$ select case when s is null or t is null then null else "
                       "case when strpos(cx_text(s), t) = 0 then 0 else (strpos(cx_text(s), t) - 1) * 2 + 1 end end $f$"),
        QStringLiteral(R"(create or replace function cx_instrb(start bigint, s text, t text, mode bigint default 0) returns integer language sql immutable as $f$
select case when s is null or t is null then null else
  (select case when p = 0 then 0 else (p - 1 + k) * 2 + 1 end
     from (select greatest((start - 1) / 2, 0)::integer as k) a,
          lateral (select case when mode = 1 then strpos(lower(substr(s, k + 1)), lower(t))
                               else strpos(substr(s, k + 1), t) end as p) b) end $f$)"),
        QStringLiteral("create or replace function cx_instr(s anyelement, t text) returns integer language sql immutable as "
                       "$f$ select case when s is null or t is null then null else strpos(cx_text(s), t) end $f$"),
        QStringLiteral(R"(create or replace function cx_strcomp(a text, b text, mode bigint default 0) returns integer language sql immutable as $f$
select case when a is null or b is null then null
            when mode = 1 then sign(case when lower(a) collate "C" < lower(b) collate "C" then -1
                                         when lower(a) collate "C" > lower(b) collate "C" then 1 else 0 end)::integer
            else (case when a collate "C" < b collate "C" then -1 when a collate "C" > b collate "C" then 1 else 0 end) end $f$)"),
        // A condition as SQLite reads one: a number is true when not zero.
        QStringLiteral("create or replace function cx_truth(c boolean) returns boolean language sql immutable as "
                       "$f$ select c $f$"),
        QStringLiteral("create or replace function cx_truth(c bigint) returns boolean language sql immutable as "
                       "$f$ select c <> 0 $f$"),
        QStringLiteral("create or replace function cx_truth(c integer) returns boolean language sql immutable as "
                       "$f$ select c <> 0 $f$"),
        QStringLiteral("create or replace function cx_truth(c float8) returns boolean language sql immutable as "
                       "$f$ select c <> 0 $f$"),
        QStringLiteral(R"(create or replace function cx_strftime(f text, v anyelement) returns text language sql immutable as $f$
select case when cx_isoymd(v::text) is null then null else
  replace(replace(replace(replace(f, '%Y', to_char(cx_isoymd(v::text), 'YYYY')), '%m', to_char(cx_isoymd(v::text), 'MM')),
          '%d', to_char(cx_isoymd(v::text), 'DD')), '%w', extract(dow from cx_isoymd(v::text))::text) end $f$)"),
        QStringLiteral("create or replace function cx_date(v anyelement) returns text language sql stable as "
                       "$f$ select case when lower(v::text) = 'now' then to_char(current_date, 'YYYY-MM-DD') "
                       "else to_char(cx_isoymd(v::text), 'YYYY-MM-DD') end $f$"),
        // date(x, modifier, ...): "±N day(s)/month(s)/year(s)", "start of
        // month/year"; a month or year added keeps the day and lets it run
        // over into the next month, as SQLite does (01-31 +1 month = 03-03).
        QStringLiteral(R"(create or replace function cx_date(v anyelement, variadic mods text[]) returns text language plpgsql stable as $f$
declare d date; m text; k text[]; n int; y int; mo int; dd int;
begin
  d := case when lower(v::text) = 'now' then current_date else cx_isoymd(v::text) end;
  if d is null then return null; end if;
  foreach m in array mods loop
    m := lower(trim(m));
    if m = 'start of month' then d := date_trunc('month', d)::date; continue; end if;
    if m = 'start of year' then d := date_trunc('year', d)::date; continue; end if;
    k := regexp_match(m, '^([-+]?\d+)\s+(day|month|year)s?$');
    if k is null then return null; end if;
    n := k[1]::int;
    if k[2] = 'day' then d := d + n; continue; end if;
    y := extract(year from d); mo := extract(month from d); dd := extract(day from d);
    if k[2] = 'year' then y := y + n; else mo := mo + n; end if;
    y := y + floor((mo - 1) / 12.0)::int; mo := ((mo - 1) % 12 + 12) % 12 + 1;
    d := make_date(y, mo, 1) + (dd - 1);
  end loop;
  return to_char(d, 'YYYY-MM-DD');
end $f$)"),
        QStringLiteral("create or replace function cx_julianday(v anyelement) returns float8 language sql stable as "
                       "$f$ select (case when lower(v::text) = 'now' then current_date else cx_isoymd(v::text) end"
                       " - date '2000-01-01')::float8 + 2451544.5 $f$"),
        QStringLiteral(R"(create or replace function cx_typeof(v anyelement) returns text language sql immutable as $f$
select case when v is null then 'null'
            when pg_typeof(v) in ('bigint'::regtype, 'integer'::regtype, 'smallint'::regtype, 'boolean'::regtype) then 'integer'
            when pg_typeof(v) in ('double precision'::regtype, 'real'::regtype) then 'real'
            when pg_typeof(v) = 'numeric'::regtype then case when v::text like '%.%' then 'real' else 'integer' end
            when pg_typeof(v) = 'bytea'::regtype then 'blob'
            else 'text' end $f$)"),
        // SQLite's substr: a start of 0 or below counts positions before
        // the first character, a negative start counts from the end, a
        // negative length takes the characters before the start.
        QStringLiteral(R"(create or replace function cx_substr_any(v text, s bigint, n bigint) returns text language sql immutable as $f$
select case when v is null or s is null or n is null then null else
  (select substr(x.t, greatest(z.a, 1)::integer, greatest(least(z.b, char_length(x.t)) - greatest(z.a, 1) + 1, 0)::integer)
     from (select v as t) x,
     lateral (select case when s >= 0 then s else char_length(x.t) + s + 1 end as st) y,
     lateral (select case when n >= 0 then y.st else y.st + n end as a,
                     case when n >= 0 then y.st + n - 1 else y.st - 1 end as b) z) end $f$)"),
        // The usual case (a start of 1 or more, a length of 0 or more) is one
        // expression that the server can inline.
        QStringLiteral("create or replace function cx_substr(v anyelement, s bigint, n bigint) returns text language sql immutable as "
                       "$f$ select case when s > 0 and n >= 0 then substr(cx_text(v), s::integer, n::integer) "
                       "else cx_substr_any(cx_text(v), s, n) end $f$"),
        QStringLiteral("create or replace function cx_substr(v anyelement, s bigint) returns text language sql immutable as "
                       "$f$ select case when s > 0 then substr(cx_text(v), s::integer) else cx_substr(v, s, 2147483647) end $f$"),
        // Rounding half away from zero, as SQLite's round.
        QStringLiteral("create or replace function cx_round(v float8) returns float8 language sql immutable as "
                       "$f$ select round(v::numeric)::float8 $f$"),
        QStringLiteral("create or replace function cx_round(v float8, n bigint) returns float8 language sql immutable as "
                       "$f$ select round(v::numeric, n::integer)::float8 $f$"),
        QStringLiteral("create or replace function cx_abs(v anyelement) returns anyelement language sql immutable as "
                       "$f$ select abs(v) $f$"),
        QStringLiteral("create or replace function cx_printf(f text, variadic a text[]) returns text language sql immutable as "
                       "$f$ select format(replace(f, '%d', '%s'), variadic a) $f$"),
        // Bit operators on a real read it as an integer first (truncated),
        // as SQLite does. Declared on two reals, so that integers keep the
        // server's own operators (an exact match wins).
        QStringLiteral("create or replace function cx_shr(v float8, n float8) returns bigint language sql immutable as "
                       "$f$ select trunc(v)::bigint >> n::integer $f$"),
        QStringLiteral("create or replace function cx_band(v float8, m float8) returns bigint language sql immutable as "
                       "$f$ select trunc(v)::bigint & m::bigint $f$"),
        QStringLiteral("do $f$ begin if not exists (select 1 from pg_operator where oprname = '>>' and oprleft = 'float8'::regtype) then "
                       "create operator >> (leftarg = float8, rightarg = float8, function = cx_shr); "
                       "create operator & (leftarg = float8, rightarg = float8, function = cx_band); end if; end $f$"),
        QStringLiteral("create or replace function cx_shl(v float8, n float8) returns bigint language sql immutable as "
                       "$f$ select trunc(v)::bigint << n::integer $f$"),
        QStringLiteral("do $f$ begin if not exists (select 1 from pg_operator where oprname = '<<' and oprleft = 'float8'::regtype) then "
                       "create operator << (leftarg = float8, rightarg = float8, function = cx_shl); end if; end $f$"),
        // SQLite's quote(): texts in quotes, numbers as they are, NULL.
        QStringLiteral("create or replace function cx_quote(v anyelement) returns text language sql immutable as "
                       "$f$ select case when v is null then 'NULL' when cx_typeof(v) in ('integer','real') then cx_text(v) "
                       "else quote_literal(v::text) end $f$"),
        // A comparison summed counts where it holds, as in SQLite.
        QStringLiteral("create or replace function cx_boolsum(acc bigint, v boolean) returns bigint language sql immutable as "
                       "$f$ select case when v is null then acc else coalesce(acc, 0) + v::integer end $f$"),
        QStringLiteral("do $f$ begin if not exists (select 1 from pg_proc where proname = 'sum' and proargtypes[0] = 'boolean'::regtype) "
                       "then create aggregate sum(boolean) (sfunc = cx_boolsum, stype = bigint); end if; end $f$"),
        // Its largest or smallest is a truth again (read back as 1 or 0),
        // so that it may stand as a condition, as SQLite's 1 and 0 do.
        QStringLiteral("create or replace function cx_boolmax(acc boolean, v boolean) returns boolean language sql immutable as "
                       "$f$ select case when acc is null then v when v is null then acc else acc or v end $f$"),
        QStringLiteral("create or replace function cx_boolmin(acc boolean, v boolean) returns boolean language sql immutable as "
                       "$f$ select case when acc is null then v when v is null then acc else acc and v end $f$"),
        QStringLiteral("do $f$ begin if not exists (select 1 from pg_proc where proname = 'max' and proargtypes[0] = 'boolean'::regtype) "
                       "then create aggregate max(boolean) (sfunc = cx_boolmax, stype = boolean); "
                       "create aggregate min(boolean) (sfunc = cx_boolmin, stype = boolean); end if; end $f$"),
        // x GLOB p: * any run, ? one character, [..] a set; case counts.
        QStringLiteral(R"(create or replace function cx_glob(s text, p text) returns boolean language sql immutable as $f$
select s collate "C" ~ ('^' || replace(replace(regexp_replace(p, '([.+(){}^$|\\])', '\\\1', 'g'), '*', '.*'), '?', '.') || '$') $f$)"),
        QStringLiteral("create or replace function cx_notglob(s text, p text) returns boolean language sql immutable as "
                       "$f$ select not cx_glob(s, p) $f$"),
        QStringLiteral("do $f$ begin if not exists (select 1 from pg_operator where oprname = '#~#') then "
                       "create operator #~# (leftarg = text, rightarg = text, function = cx_glob); "
                       "create operator #!~# (leftarg = text, rightarg = text, function = cx_notglob); end if; end $f$"),
        // The schema listing the program reads (type 'table' / 'index').
        QStringLiteral("create or replace view sqlite_master as"
                       " select 'table'::text as type, c.relname::text as name, c.relname::text as tbl_name, ''::text as sql"
                       " from pg_class c join pg_namespace s on s.oid = c.relnamespace"
                       " where s.nspname = current_schema() and c.relkind in ('r', 'p')"
                       " union all select 'index', ic.relname::text, t.relname::text, ''"
                       " from pg_index i join pg_class ic on ic.oid = i.indexrelid join pg_class t on t.oid = i.indrelid"
                       " join pg_namespace s on s.oid = t.relnamespace where s.nspname = current_schema()"),
    };
}

} // namespace

} // namespace castrel

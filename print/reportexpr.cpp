/*
 * Evaluates what template bands contain: substitute() replaces each [expression|format] with
 * escaped text, applyDirectives() keeps or drops lines under #if/#else/#endif, and condition()
 * decides each #if. evaluate() parses an expression of literals, variables, dataset fields,
 * function calls and aggregates joined by '+', recursing for bracketed parts and arguments. The
 * current band's dataset, row and row range come in a RowContext. Unknown names add to the shared
 * warning list and yield an invalid value, which prints as empty text.
 */
#include "print/reportexpr.h"

#include <QRegularExpression>
#include <cmath>
#include <functional>

namespace report
{

namespace
{

bool isIdentChar(QChar c)
{
    // '#' counts as part of a name so that LINE#, PAGE# and TOTALPAGES# are read as single
    // identifiers.
    return c.isLetterOrNumber() || c == u'_' || c == u'#';
}

// "### ###", "## ### ##0", "###0.00", "# ##0.00": digits after "." are the decimals; a
// space or comma in the whole part asks for thousands groups. Czech output: decimal comma,
// groups separated by a no-break space.
QString formatNumber(double value, const QString& pattern)
{
    // Only the position of '.' and the presence of a space or comma in the pattern matter; the '#'
    // and '0' count is not a width. Example: 1234567.891 with "# ##0.00" gives decimals 2 and
    // groups on, so text "1234567.89" becomes "1 234 567,89".
    const int dot = pattern.indexOf(u'.');
    const QString whole = dot < 0 ? pattern : pattern.left(dot);
    const int decimals = dot < 0 ? 0 : int(pattern.size() - dot - 1);
    const bool groups = whole.contains(u' ') || whole.contains(u',');
    // The absolute value is formatted and the sign is added at the end, so groups are counted on
    // digits only.
    QString text = QString::number(std::abs(value), 'f', decimals);
    QString intPart = text.section(u'.', 0, 0);
    const QString frac = decimals > 0 ? text.section(u'.', 1, 1) : QString();
    if (groups) {
        // Inserts from the right every three digits: for "1234567", positions 4 and then 1.
        for (int i = int(intPart.size()) - 3; i > 0; i -= 3)
            intPart.insert(i, QChar(0x00A0));
    }
    // "#" alone leaves out a zero whole part ("###" of 0 is empty in the reference engine's
    // manner), "0" keeps it; a bare zero amount reads better as "0", so keep it always.
    QString out = intPart;
    if (decimals > 0)
        out += u',' + frac;
    // The sign is kept only when a non-zero digit remains: -0.001 with "0.00" prints "0,00", not
    // "-0,00".
    const bool negative =
        value < 0 && QString(out).remove(QRegularExpression(QStringLiteral("[0,\\x{00A0}]"))).size() > 0;
    return negative ? u'-' + out : out;
}

// Tries ISO and then Czech day-first text, each with a time and then date-only at midnight. If
// nothing matches, the result is an invalid QDateTime.
QDateTime parseStamp(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    const QString s = v.toString().trimmed();
    QDateTime t = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!t.isValid())
        t = QDateTime(QDate::fromString(s, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    if (!t.isValid())
        t = QDateTime::fromString(s, QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    if (!t.isValid())
        t = QDateTime(QDate::fromString(s, QStringLiteral("dd.MM.yyyy")), QTime(0, 0));
    return t;
}

// Splits "a, b" at top-level commas, respecting quotes and brackets.
QStringList splitArguments(const QString& s)
{
    // Quotes are kept in the pieces, and both () and <> count as nesting. Example: "'a, b',
    // <ds.\"x\">" gives two arguments. Empty input gives one empty argument.
    QStringList out;
    int depth = 0;
    QChar quote;
    QString cur;
    for (QChar c : s) {
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(' || c == u'<') {
            ++depth;
        } else if (c == u')' || c == u'>') {
            --depth;
        } else if (c == u',' && depth == 0) {
            out << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += c;
    }
    out << cur.trimmed();
    return out;
}

// Position of the bracket that closes the one at `from` (nesting counted, quoted text
// skipped); -1 when it is never closed.
int closingBracket(const QString& s, int from, QChar open, QChar close)
{
    // `from` must point at the opening bracket itself, which takes the depth to one.
    int depth = 0;
    QChar quote;
    for (int i = from; i < s.size(); ++i) {
        const QChar d = s[i];
        if (!quote.isNull()) {
            if (d == quote)
                quote = QChar();
        } else if (d == u'"' || d == u'\'') {
            quote = d;
        } else if (d == open) {
            ++depth;
        } else if (d == close && --depth == 0) {
            return i;
        }
    }
    return -1;
}

// Keeps a reference to the text, which must outlive the parser. peek() and atEnd() advance pos
// past spaces as a side effect.
struct ExprParser {
    const QString& s;
    int pos = 0;
    explicit ExprParser(const QString& text) : s(text) {}
    void skip()
    {
        while (pos < s.size() && s[pos].isSpace())
            ++pos;
    }
    bool atEnd()
    {
        skip();
        return pos >= s.size();
    }
    QChar peek()
    {
        skip();
        return pos < s.size() ? s[pos] : QChar();
    }
};

// The text layout finds a line break in a run without spaces by measuring the run from the
// line's start each time, so one long run (a pasted text without spaces) costs the square of
// its length. A zero-width space after every kMaxRun characters of such a run gives the layout
// a break opportunity it can find at once; shorter runs (fiscal codes among them) stay as they are.
constexpr qsizetype kMaxRun = 1000;

// Example: 2500 characters with no space gain a zero-width space before characters 1001 and 2001.
// The run restarts at 1 because the current character begins the new run.
QString breakLongRuns(const QString& text)
{
    if (text.size() <= kMaxRun)
        return text;
    QString out;
    out.reserve(text.size() + text.size() / kMaxRun + 1);
    qsizetype run = 0;
    for (QChar c : text) {
        if (c.isSpace()) {
            run = 0;
        } else if (++run > kMaxRun) {
            out += QChar(0x200B);
            run = 1;
        }
        out += c;
    }
    return out;
}

} // namespace

// Every type goes through its text, so "12.5" converts but "12,5" and "" do not. *out is untouched
// on failure.
bool toNumber(const QVariant& v, double* out)
{
    if (!v.isValid() || v.isNull())
        return false;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (ok)
        *out = d;
    return ok;
}

// Whole doubles print without decimals (3.0 gives "3"); others get up to 15 significant digits.
// Dates use the Czech day-first form.
QString plainText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    return v.toString();
}

Expressions::Expressions(const QHash<QString, QVariant>& variables, const QHash<QString, Dataset>& datasets,
                         const QHash<QString, Report::Function>& functions, const QDateTime& now,
                         QStringList& warnings)
    : m_variables(variables), m_datasets(datasets), m_functions(functions), m_now(now), m_warnings(warnings)
{
}

const Dataset* Expressions::dataset(const QString& name) const
{
    auto it = m_datasets.constFind(name);
    return it == m_datasets.constEnd() ? nullptr : &it.value();
}

// The grammar is sum := primary ('+' primary)*. *ok turns false only on a syntax error or leftover
// text. An unknown name keeps ok true and gives an invalid value with a warning.
QVariant Expressions::evaluate(const QString& expression, const RowContext& ctx, bool* ok)
{
    *ok = true;
    ExprParser p(expression);

    // Declared before `sum` and assigned later so that `sum` can capture it.
    std::function<QVariant()> primary;
    std::function<QVariant()> sum = [&]() -> QVariant {
        QVariant v = primary();
        while (*ok && p.peek() == u'+') {
            ++p.pos;
            const QVariant r = primary();
            double a = 0, b = 0;
            // Numbers add only when neither side is a string, so 2+3 gives 5 while '2'+3 gives
            // "23". A string-typed field concatenates even when it holds digits.
            if (toNumber(v, &a) && toNumber(r, &b) && v.typeId() != QMetaType::QString &&
                r.typeId() != QMetaType::QString)
                v = a + b;
            else
                v = plainText(v) + plainText(r);
        }
        return v;
    };

    auto fieldValue = [&](const QString& dsName, const QString& column) -> QVariant {
        const Dataset* d = dataset(dsName);
        if (!d) {
            m_warnings << QStringLiteral("neznámá datová sada „%1“").arg(dsName);
            return {};
        }
        if (d->column(column) < 0) {
            m_warnings << QStringLiteral("datová sada „%1“ nemá sloupec „%2“").arg(dsName, column);
            return {};
        }
        // Only the dataset the band runs over follows the current row. Any other dataset is read
        // at its first row, and an empty one gives an invalid value.
        const int row = (d == ctx.dataset) ? ctx.row : 0;
        return d->value(row, column);
    };

    primary = [&]() -> QVariant {
        p.skip();
        if (p.pos >= p.s.size()) {
            *ok = false;
            return {};
        }
        const QChar c = p.s[p.pos];
        // A doubled quote inside a literal stands for one quote: 'it''s' reads as it's. An
        // unterminated literal sets ok false but still returns the text read.
        if (c == u'\'') {
            QString out;
            ++p.pos;
            while (p.pos < p.s.size()) {
                if (p.s[p.pos] == u'\'') {
                    if (p.pos + 1 < p.s.size() && p.s[p.pos + 1] == u'\'') {
                        out += u'\'';
                        p.pos += 2;
                        continue;
                    }
                    ++p.pos;
                    return out;
                }
                out += p.s[p.pos++];
            }
            *ok = false;
            return out;
        }
        if (c == u'<') {
            // <dataset."column"> or <expression>: the brackets only mark an expression.
            const int start = p.pos + 1;
            const int close = closingBracket(p.s, p.pos, u'<', u'>');
            if (close < 0) {
                // Nothing after an unclosed bracket is read again: the parser stands at the end
                // instead of before the text's start.
                p.pos = static_cast<int>(p.s.size());
                *ok = false;
                return {};
            }
            p.pos = close;
            const QString inner = p.s.mid(start, p.pos - start);
            ++p.pos;
            return evaluate(inner, ctx, ok);
        }
        // A minus is part of the number only directly before a digit. Otherwise '-' is not a valid
        // start and the expression fails.
        if (c.isDigit() || (c == u'-' && p.pos + 1 < p.s.size() && p.s[p.pos + 1].isDigit())) {
            const int start = p.pos++;
            while (p.pos < p.s.size() && (p.s[p.pos].isDigit() || p.s[p.pos] == u'.'))
                ++p.pos;
            return p.s.mid(start, p.pos - start).toDouble();
        }
        if (!isIdentChar(c)) {
            *ok = false;
            return {};
        }
        const int start = p.pos;
        while (p.pos < p.s.size() && isIdentChar(p.s[p.pos]))
            ++p.pos;
        const QString ident = p.s.mid(start, p.pos - start);
        // dataset."column"
        if (p.pos + 1 < p.s.size() && p.s[p.pos] == u'.' && p.s[p.pos + 1] == u'"') {
            const int close = int(p.s.indexOf(u'"', p.pos + 2));
            if (close < 0) {
                *ok = false;
                return {};
            }
            const QString column = p.s.mid(p.pos + 2, close - p.pos - 2);
            p.pos = close + 1;
            return fieldValue(ident, column);
        }
        if (p.peek() == u'(') {
            const int open = p.pos;
            const int close = closingBracket(p.s, p.pos, u'(', u')');
            if (close < 0) {
                p.pos = static_cast<int>(p.s.size()); // as for an unclosed '<'
                *ok = false;
                return {};
            }
            p.pos = close;
            // Arguments are split here and each is evaluated separately: once per row for
            // aggregates, once per call for other functions.
            const QStringList args = splitArguments(p.s.mid(open + 1, p.pos - open - 1));
            ++p.pos;
            const QString fn = ident.toUpper();
            if (fn == QStringLiteral("SUM") || fn == QStringLiteral("MIN") || fn == QStringLiteral("MAX") ||
                fn == QStringLiteral("AVG") || fn == QStringLiteral("COUNT")) {
                // Aggregates run over the rows of the current range: all rows in the summary,
                // the group's rows in a group footer.
                RowContext row = ctx;
                double total = 0;
                int n = 0;
                bool any = false;
                double best = 0;
                // COUNT counts every row in the range whatever its argument. The others skip rows
                // whose argument is not a number. Example: values 10, empty, 20 give SUM 30, AVG
                // 15 and COUNT 3. An empty range gives AVG 0 and an invalid MIN or MAX.
                for (int r = ctx.rangeBegin; r < ctx.rangeEnd; ++r) {
                    row.row = r;
                    if (fn == QStringLiteral("COUNT")) {
                        ++n;
                        continue;
                    }
                    bool argOk = true;
                    double v = 0;
                    if (!toNumber(evaluate(args.value(0), row, &argOk), &v) || !argOk)
                        continue;
                    total += v;
                    ++n;
                    if (!any || (fn == QStringLiteral("MIN") ? v < best : v > best))
                        best = v;
                    any = true;
                }
                if (fn == QStringLiteral("COUNT"))
                    return n;
                if (fn == QStringLiteral("SUM"))
                    return total;
                if (fn == QStringLiteral("AVG"))
                    return n ? total / n : 0.0;
                return any ? QVariant(best) : QVariant();
            }
            // Empty arguments are dropped, so F() and F(,) both call the function with an empty
            // list.
            auto f = m_functions.constFind(fn);
            if (f == m_functions.constEnd()) {
                m_warnings << QStringLiteral("neznámá funkce „%1“").arg(ident);
                return {};
            }
            QVariantList values;
            for (const QString& a : args) {
                if (a.isEmpty())
                    continue;
                bool argOk = true;
                values << evaluate(a, ctx, &argOk);
            }
            return f.value()(values);
        }
        // DATE is a QDate, so it prints as dd.MM.yyyy unless a d: format is given. TIME is already
        // text.
        if (ident == QStringLiteral("DATE"))
            return (m_now.isValid() ? m_now : QDateTime::currentDateTime()).date();
        if (ident == QStringLiteral("TIME"))
            return (m_now.isValid() ? m_now : QDateTime::currentDateTime())
                .time()
                .toString(QStringLiteral("hh:mm:ss"));
        // LINE# is 1-based within the current range, so it restarts in each group.
        if (ident == QStringLiteral("LINE#"))
            return ctx.row - ctx.rangeBegin + 1;
        // Variable names match case-sensitively, unlike function names.
        auto v = m_variables.constFind(ident);
        if (v != m_variables.constEnd())
            return v.value();
        m_warnings << QStringLiteral("neznámá proměnná „%1“").arg(ident);
        return {};
    };

    const QVariant result = sum();
    // Leftover text such as "a b" makes the whole expression invalid, even though the first part
    // had a value.
    if (!p.atEnd())
        *ok = false;
    return result;
}

// The format follows the last '|' of a bracket. "n:" takes a formatNumber pattern and "d:" a Qt
// date pattern, and any other format is ignored. With a format, a null value prints empty. A value
// that does not fit the format prints as plain text.
QString formatValue(const QVariant& v, const QString& format)
{
    if (format.isEmpty())
        return plainText(v);
    if (!v.isValid() || v.isNull())
        return {};
    if (format.startsWith(QStringLiteral("n:"))) {
        double d = 0;
        if (!toNumber(v, &d))
            return plainText(v);
        return formatNumber(d, format.mid(2));
    }
    if (format.startsWith(QStringLiteral("d:"))) {
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().toString(format.mid(2));
        const QDateTime t = parseStamp(v);
        return t.isValid() ? t.toString(format.mid(2)) : plainText(v);
    }
    return plainText(v);
}

// Two-character operators are tried before '<' and '>' at each position, so "<=" is never read as
// "<". Example: in <ds."n"> > 5, the first '<' has no left side, the bracket's own '>' leaves an
// unbalanced '<' on its left, so only the third character is taken as the comparison.
bool Expressions::condition(const QString& expression, const RowContext& ctx)
{
    // "<left> <op> <right>" with ==, !=, <=, >=, <, > outside quotes and field brackets, or a
    // single expression that is true when it is neither empty nor zero.
    static const QStringList ops = {QStringLiteral("=="), QStringLiteral("!="), QStringLiteral("<="),
                                    QStringLiteral(">="), QStringLiteral("<"),  QStringLiteral(">")};
    QChar quote;
    int depth = 0;
    for (int i = 0; i < expression.size(); ++i) {
        const QChar c = expression[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            continue;
        }
        if (c == u'(') {
            ++depth;
            continue;
        }
        if (c == u')') {
            --depth;
            continue;
        }
        if (depth != 0)
            continue;
        for (const QString& op : ops) {
            if (!expression.mid(i).startsWith(op))
                continue;
            // "<" followed by a field reference opens a bracketed expression, not a comparison.
            if (op == QStringLiteral("<") || op == QStringLiteral(">")) {
                const QString left = expression.left(i).trimmed();
                const QString right = expression.mid(i + 1).trimmed();
                if (left.isEmpty() || right.isEmpty() ||
                    (op == QStringLiteral(">") && left.startsWith(u'<') &&
                     left.count(u'<') > left.count(u'>')))
                    continue;
            }
            bool ok1 = true, ok2 = true;
            const QVariant a = evaluate(expression.left(i), ctx, &ok1);
            const QVariant b = evaluate(expression.mid(i + op.size()), ctx, &ok2);
            // When either side fails to parse, the search goes on to later operators. If none
            // fits, the whole text is evaluated as one value below.
            if (!ok1 || !ok2)
                continue;
            double x = 0, y = 0;
            int cmp = 0;
            // Numeric comparison is used when both sides convert to numbers, otherwise
            // case-sensitive text comparison, so "10" > "9" holds numerically.
            if (toNumber(a, &x) && toNumber(b, &y))
                cmp = x < y ? -1 : (x > y ? 1 : 0);
            else
                cmp = QString::compare(plainText(a), plainText(b));
            if (op == QStringLiteral("=="))
                return cmp == 0;
            if (op == QStringLiteral("!="))
                return cmp != 0;
            if (op == QStringLiteral("<="))
                return cmp <= 0;
            if (op == QStringLiteral(">="))
                return cmp >= 0;
            if (op == QStringLiteral("<"))
                return cmp < 0;
            return cmp > 0;
        }
    }
    bool ok = true;
    const QVariant v = evaluate(expression, ctx, &ok);
    if (!ok) {
        m_warnings << QStringLiteral("nesrozumitelná podmínka „%1“").arg(expression);
        return false;
    }
    double d = 0;
    // Truth: a non-zero number, or any non-empty text that is not a number; "0" and empty are
    // false.
    if (toNumber(v, &d))
        return d != 0;
    return !plainText(v).isEmpty();
}

QString Expressions::applyDirectives(const QString& source, const RowContext& ctx)
{
    // #if / #else / #endif directives, nested; lines of a false branch are left out.
    QString out;
    // Each entry records whether a branch of that #if has been taken yet and whether the enclosing
    // block is active. Example: a false #if under an active parent makes its #else active, and a
    // second #else finds `first` set and stays inactive.
    QVector<std::pair<bool, bool>> stack; // (this branch active, parent active)
    bool active = true;
    const QStringList lines = source.split(u'\n');
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QStringLiteral("#if "))) {
            const bool parent = active;
            stack.push_back({active, parent});
            // Under an inactive parent the condition is not evaluated, so skipped branches add no
            // warnings.
            active = parent && condition(line.mid(4).trimmed(), ctx);
            stack.last().first = active;
            continue;
        }
        if (line == QStringLiteral("#else")) {
            if (!stack.isEmpty()) {
                // An #else or #endif without an open #if is dropped. An #if never closed runs to
                // the end of the band.
                const bool parent = stack.last().second;
                active = parent && !stack.last().first;
                stack.last().first = true; // no further else applies
            }
            continue;
        }
        if (line == QStringLiteral("#endif")) {
            if (!stack.isEmpty()) {
                active = stack.last().second;
                stack.pop_back();
            }
            continue;
        }
        if (!active)
            continue;
        // A line ending in a backslash continues on the next printed line without a space.
        if (out.endsWith(QStringLiteral("\\\n")))
            out.chop(2);
        // Directives match on the trimmed line, but kept lines go out untrimmed, with their
        // indentation.
        out += raw + u'\n';
    }
    // Example: lines "a\" and "b" give "ab\n". A final line ending in a backslash loses both
    // characters and so has no line break.
    if (out.endsWith(QStringLiteral("\\\n")))
        out.chop(2);
    return out;
}

QString Expressions::substitute(const QString& text, const RowContext& ctx)
{
    QString out;
    out.reserve(text.size());
    int i = 0;
    // "[[" and "]]" print single brackets. An unclosed '[' copies the rest of the text as it
    // stands.
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'[' && i + 1 < text.size() && text[i + 1] == u'[') {
            out += u'[';
            i += 2;
            continue;
        }
        if (c == u']' && i + 1 < text.size() && text[i + 1] == u']') {
            out += u']';
            i += 2;
            continue;
        }
        if (c != u'[') {
            out += c;
            ++i;
            continue;
        }
        // Find the closing bracket outside quotes.
        QChar quote;
        int j = i + 1;
        for (; j < text.size(); ++j) {
            const QChar d = text[j];
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
            } else if (d == u'"' || d == u'\'') {
                quote = d;
            } else if (d == u']') {
                break;
            }
        }
        if (j >= text.size()) {
            out += text.mid(i);
            break;
        }
        QString expr = text.mid(i + 1, j - i - 1);
        i = j + 1;
        // Entities that an HTML editor may have put into the expression.
        expr.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        QString format;
        {
            QChar q;
            // Scanning from the end finds the last '|' outside quotes, so a quoted '|' in a
            // literal is not taken as the format separator.
            for (int k = int(expr.size()) - 1; k >= 0; --k) {
                const QChar d = expr[k];
                if (d == u'"' || d == u'\'') {
                    // scanning backwards: skip over a quoted run
                    q = d;
                    for (--k; k >= 0 && expr[k] != q; --k) {
                    }
                    continue;
                }
                if (d == u'|') {
                    format = expr.mid(k + 1).trimmed();
                    expr = expr.left(k);
                    break;
                }
            }
        }
        const QString trimmed = expr.trimmed();
        // The page markers are left in the text because the page number and page count are known
        // only when the pages are finished.
        if (trimmed == QStringLiteral("PAGE#")) {
            out += pageMarker();
            continue;
        }
        if (trimmed == QStringLiteral("TOTALPAGES#")) {
            out += totalMarker();
            continue;
        }
        bool ok = true;
        const QVariant v = evaluate(trimmed, ctx, &ok);
        if (!ok) {
            m_warnings << QStringLiteral("nesrozumitelný výraz „[%1]“").arg(expr);
            // An unreadable expression is printed back in its brackets, escaped, so the fault
            // shows on the page.
            out += QStringLiteral("[") + expr.toHtmlEscaped() + QStringLiteral("]");
            continue;
        }
        // Long runs are broken before escaping, so entity text is never split. Escaping makes
        // markup in values print as typed.
        out += breakLongRuns(formatValue(v, format)).toHtmlEscaped();
    }
    return out;
}

} // namespace report

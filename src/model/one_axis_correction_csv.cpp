#include "one_axis_correction_csv.h"

#include <cmath>

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <vyrn/fprint/fprint.h>
#include <vyrn/vtree/vtree.h>

#include "user_file.h"

namespace {

bool number_chars_only(const QString& text) {
    int points = 0;
    int digits = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == QLatin1Char('.'))
            ++points;
        else if (c != QLatin1Char('-') || i != 0)
            return false;
    }
    return digits > 0 && points <= 1;
}

// The value of a text that number_chars_only() took; infinite when it is
// beyond the range of a double.
double value_of(const QString& text) {
    const QByteArray latin = text.toLatin1();
    return vyrn::detail::c_strtod(latin.constData(), nullptr);
}

std::string quoted_line(const QString& line) {
    return "\"" + quote_field(line, 60).toStdString() + "\"";
}

} // namespace

bool OneAxisCorrectionCsv::is_number(const QString& text) {
    return number_chars_only(text) && std::isfinite(value_of(text));
}

namespace {

// The reading of a text's lines, given one at a time (without their line
// feeds; the piece after the last one too).
class RowLines {
public:
    // False when the line ends the read (out then says why).
    bool take(const QString& raw) {
        ++l;
        const QString line = raw.trimmed();
        if (line.isEmpty())
            return true;
        const QStringList fields = line.split(QLatin1Char(','));
        const auto refuse = [this](std::string error) {
            out.rows.clear();
            out.error = std::move(error);
            return false;
        };
        if (fields.size() != 2 || !number_chars_only(fields[0].trimmed()) ||
            !number_chars_only(fields[1].trimmed()))
            return refuse(vyrn::format("line {} is not two numbers: {}", l, quoted_line(raw)));
        for (const QString& field : fields)
            if (!std::isfinite(value_of(field.trimmed())))
                return refuse(vyrn::format("line {}: {} is too large a number", l,
                                           quoted_line(field.trimmed())));
        if (out.rows.size() == OneAxisCorrectionCsv::max_rows)
            return refuse(
                vyrn::format("the table has more than {} rows", OneAxisCorrectionCsv::max_rows));
        out.rows.push_back({fields[0].trimmed(), fields[1].trimmed()});
        return true;
    }

    OneAxisCsvRead out;

private:
    int l = 0;
};

} // namespace

OneAxisCsvRead OneAxisCorrectionCsv::read(const QString& text) {
    RowLines lines;
    // Line by line, each cut out as it comes: no list of every line of a
    // text that is refused at its ten-thousand-and-first row.
    for (int from = 0;;) {
        int lf = text.indexOf(QLatin1Char('\n'), from);
        const bool last = lf < 0;
        if (last)
            lf = text.size();
        if (!lines.take(text.mid(from, lf - from)) || last)
            break;
        from = lf + 1;
    }
    return std::move(lines.out);
}

QString OneAxisCorrectionCsv::write(const std::vector<OneAxisCsvRow>& rows) {
    QString text;
    for (const OneAxisCsvRow& row : rows)
        text += row.point + QLatin1Char(',') + row.value + QLatin1Char('\n');
    return text;
}

OneAxisCsvRead OneAxisCorrectionCsv::read_file(const QString& path) {
    // The text is checked whole, then decoded line by line: a file of a
    // megabyte is never held as bytes and as text at once.
    const UserFileBytes file = read_user_file(path, max_file_bytes);
    if (!file.error.empty())
        return {{}, file.error};
    const std::string text = user_text_refusal(file.bytes);
    if (!text.empty())
        return {{}, "'" + quote_field(path, 200).toStdString() + "': " + text};
    RowLines lines;
    for_each_user_line(file.bytes, [&lines](const QString& line) { return lines.take(line); });
    return std::move(lines.out);
}

std::string OneAxisCorrectionCsv::write_file(const QString& path,
                                             const std::vector<OneAxisCsvRow>& rows) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return "cannot open";
    QTextStream out(&file);
    out << write(rows);
    out.flush();
    file.close();
    if (out.status() != QTextStream::Ok || file.error() != QFileDevice::NoError)
        return "cannot write";
    return std::string();
}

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

OneAxisCsvRead OneAxisCorrectionCsv::read(const QString& text) {
    OneAxisCsvRead out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int l = 0; l < lines.size(); ++l) {
        const QString line = lines[l].trimmed();
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char(','));
        const auto refuse = [&out](std::string error) {
            out.rows.clear();
            out.error = std::move(error);
            return out;
        };
        if (fields.size() != 2 || !number_chars_only(fields[0].trimmed()) ||
            !number_chars_only(fields[1].trimmed()))
            return refuse(
                vyrn::format("line {} is not two numbers: {}", l + 1, quoted_line(lines[l])));
        for (const QString& field : fields)
            if (!std::isfinite(value_of(field.trimmed())))
                return refuse(vyrn::format("line {}: {} is too large a number", l + 1,
                                           quoted_line(field.trimmed())));
        if (out.rows.size() == max_rows)
            return refuse(vyrn::format("the table has more than {} rows", max_rows));
        out.rows.push_back({fields[0].trimmed(), fields[1].trimmed()});
    }
    return out;
}

QString OneAxisCorrectionCsv::write(const std::vector<OneAxisCsvRow>& rows) {
    QString text;
    for (const OneAxisCsvRow& row : rows)
        text += row.point + QLatin1Char(',') + row.value + QLatin1Char('\n');
    return text;
}

OneAxisCsvRead OneAxisCorrectionCsv::read_file(const QString& path) {
    const UserFileRead file = read_user_text_file(path, max_file_bytes);
    if (!file.error.empty())
        return {{}, file.error};
    return read(file.text);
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

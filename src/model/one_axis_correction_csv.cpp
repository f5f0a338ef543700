#include "one_axis_correction_csv.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <vyrn/fprint/fprint.h>

OneAxisCsvRead OneAxisCorrectionCsv::read(const QString& text) {
    OneAxisCsvRead out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList fields = line.trimmed().split(QLatin1Char(','));
        if (fields.size() != 2)
            continue;
        if (out.rows.size() == max_rows) {
            out.rows.clear();
            out.error = vyrn::format("the table has more than {} rows", max_rows);
            return out;
        }
        out.rows.push_back({fields[0], fields[1]});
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, "cannot open"};
    // One byte past the limit tells a file at the limit from a larger one
    // without reading the rest of it.
    const QByteArray bytes = file.read(max_file_bytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {{}, "cannot read"};
    if (bytes.size() > max_file_bytes)
        return {{}, vyrn::format("the file is larger than {} bytes", max_file_bytes)};
    QTextStream in(bytes);
    return read(in.readAll());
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

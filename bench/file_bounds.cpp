// The files a user picks, at or near their bounds: how long the program takes
// to answer each (accept it or refuse it), and how much the process grows
// meanwhile. The goal: every answer within 1 s, the process growing by at
// most three times the file's size.
//
// A program of its own, not a Google Benchmark case: each file is answered
// once, in a child process forked for it, so that one case's memory is
// neither counted in the next nor reused by it. The child first answers a
// small file of the same kind (so that the code it runs is in memory, as in
// a program that has run for a while), then measures its own growth: the
// peak resident size (VmHWM, reset through /proc/self/clear_refs) over the
// resident size before the read. The readers are the ones the window calls,
// with the window's bounds:
//
//   configuration   read_user_file, the text check, ConfigManager::parseBoundedConfig
//   multi-axis CSV  CorrectionTensorModel::import_csv_file (two axes, 1000 x 1000 nodes)
//   one-axis CSV    OneAxisCorrectionCsv::read_file
//   parameter file  read_user_file, the text check, check_params_file_utf8 (type-A drive)
//   startup script  read_user_file, the text check, daemon_reply::appsListRefusal
//
//   kestrum-file-bounds-bench [FOLDER]
//
// A growth below 1 MiB counts as held whatever the file's size: the heap
// grows by its own steps, and a file of kilobytes cannot be told from none.
//
// FOLDER (default: a new folder under /tmp, removed at the end) receives the
// generated files, about 400 MB of them (and two sparse files that take no
// disk). The exit status is 0 when every case was measured, whether or not
// it held the goal (each line says), and 2 when the files could not be made.
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <vyrn/io/stream.h>

#include "link/RemoteStand.h"
#include "link/daemon_reply.h"
#include "model/ProjectState.h"
#include "model/configmanager.h"
#include "model/correction_tensor_model.h"
#include "model/one_axis_correction_csv.h"
#include "model/parameter.h"
#include "model/user_file.h"

namespace {

// ---------------------------------------------------------------- files

// Writes a file piece by piece through a small buffer: the generator itself
// holds nothing of the file's size.
class FileWriter {
public:
    explicit FileWriter(const std::string& path) : _f(std::fopen(path.c_str(), "wb")) {
        if (!_f) {
            std::perror(path.c_str());
            std::exit(2);
        }
        std::setvbuf(_f, nullptr, _IOFBF, 1 << 16);
    }
    ~FileWriter() { std::fclose(_f); }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    void operator()(const std::string& s) { std::fwrite(s.data(), 1, s.size(), _f); }
    long size() { return std::ftell(_f); }

private:
    FILE* _f;
};

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buf[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

void sparse(const std::string& path, off_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, size) != 0) {
        std::perror(path.c_str());
        std::exit(2);
    }
    ::close(fd);
}

// A configuration with `devices` servos, `axes` simple axes and `groups`
// groups of two axes each, in the project's indented form, and at least
// `pad_to` bytes: blanks before the last closing brace make up the rest.
void configuration(const std::string& path, int devices, int axes, int groups, long pad_to = 0) {
    FileWriter out(path);
    out("{\n    \"axes\": [\n");
    for (int i = 0; i < axes; ++i)
        out(format("%s        {\n            \"backwardLimit\": -250.5,\n"
                   "            \"defaultAccel_ms\": 3000,\n"
                   "            \"defaultSpeed_rpm\": 100,\n            \"forwardLimit\": 250.5,\n"
                   "            \"gear\": {\n                \"beta\": 19.5283,\n"
                   "                \"gear1inputRatio\": 5,\n                \"gear2den\": 1,\n"
                   "                \"gear2num\": 1,\n                \"mul\": 1,\n"
                   "                \"outputDiam\": 30,\n                \"outputMul\": 1,\n"
                   "                \"twoLink\": false\n            },\n"
                   "            \"maxSpeed_rpm\": 1500,\n            \"minAccel_ms\": 1000,\n"
                   "            \"motionType\": \"linear\",\n            \"name\": \"axis%d\",\n"
                   "            \"reverse\": 0,\n            \"servo\": \"servo%d\",\n"
                   "            \"type\": \"simple\"\n        }",
                   i ? ",\n" : "", i, devices ? i % devices : 0));
    out("\n    ],\n    \"devices\": [\n");
    for (int i = 0; i < devices; ++i)
        out(format("%s        {\n            \"address\": %d,\n"
                   "            \"encoderType\": \"internal\",\n"
                   "            \"name\": \"servo%d\",\n"
                   "            \"type\": \"mitsuservo_type_A\",\n"
                   "            \"updateTime\": 50\n        }",
                   i ? ",\n" : "", i % 250 + 1, i));
    out("\n    ],\n    \"idn\": [\n        \"VELLANCE\",\n        \"kvn700\",\n"
        "        \"ZMT0590\",\n        \"1.2.1\"\n    ],\n    \"intgroups\": [\n");
    for (int i = 0; i < groups; ++i)
        out(format("%s        {\n            \"axes\": [\n                \"axis%d\",\n"
                   "                \"axis%d\"\n            ],\n"
                   "            \"name\": \"group%d\",\n"
                   "            \"type\": \"movrixcnc_igroup\"\n        }",
                   i ? ",\n" : "", axes ? (2 * i) % axes : 0, axes ? (2 * i + 1) % axes : 0, i));
    out("\n    ],\n    \"loglevel\": \"info\",\n    \"paths\": {\n"
        "        \"can\": \"/dev/ttyS0\",\n        \"drv\": \"/dev/ttyS2\",\n"
        "        \"mrs\": \"/dev/ttyS3\"\n    },\n    \"ports\": {\n"
        "        \"data\": 5802,\n        \"ncpi\": 5026,\n        \"scpi\": 5025\n    }\n");
    const std::string blanks(1 << 16, ' ');
    for (long left = pad_to - out.size() - 2; left > 0; left -= long(blanks.size()))
        out(blanks.substr(0, size_t(std::min<long>(left, long(blanks.size())))));
    out("}\n");
}

// `n` empty elements under one list, as the probes had them.
void empty_list(const std::string& path, const char* list, long n, const char* element) {
    FileWriter out(path);
    out(format("{\"%s\": [", list));
    std::string run;
    for (long i = 0; i < n; ++i) {
        if (i)
            run += ',';
        run += element;
        if (run.size() > (1 << 16)) {
            out(run);
            run.clear();
        }
    }
    out(run + "]}\n");
}

// The coordinate of node k on an axis: with `longest`, a number whose fixed
// form is as long as a field may be (27 characters); otherwise a plain one.
std::string coordinate(int k, bool longest) {
    if (longest)
        return format("%.6f", -(9223372036854775808.0 - 1024.0 * (k + 1)));
    return format("%.6f", 0.5 * k);
}

// A multi-axis export of 1000 x 1000 nodes (CR LF line ends, as on the
// engineer's workstation).
void table(const std::string& path, bool longest) {
    FileWriter out(path);
    out("Grid:X,Grid:Y,Real:X,Real:Y\r\n");
    std::vector<std::string> c(1000);
    for (int k = 0; k < 1000; ++k)
        c[size_t(k)] = coordinate(k, longest);
    std::string run;
    for (int i = 0; i < 1000; ++i) {
        for (int j = 0; j < 1000; ++j)
            run += c[size_t(i)] + ',' + c[size_t(j)] + ',' + c[size_t(i)] + ',' + c[size_t(j)] +
                   "\r\n";
        out(run);
        run.clear();
    }
}

std::string repeat_lines(const std::string& path, const std::string& line, long n) {
    FileWriter out(path);
    for (long i = 0; i < n; ++i)
        out(line);
    return path;
}

// ---------------------------------------------------------------- measuring

long status_kib(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kib = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':')
            kib = std::strtol(line + n + 1, nullptr, 10);
    std::fclose(f);
    return kib;
}

bool reset_peak() {
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// Processor time of this process so far, user and system: on a machine
// shared with others it moves far less with their load than the time does.
double cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string load_average() {
    FILE* f = std::fopen("/proc/loadavg", "r");
    char line[128] = "unknown\n";
    if (f) {
        if (!std::fgets(line, sizeof line, f))
            std::snprintf(line, sizeof line, "unknown\n");
        std::fclose(f);
    }
    return line;
}

struct Outcome {
    bool accepted = false;
    char detail[200] = {};
};

struct Measured {
    Outcome outcome;
    double seconds = 0;
    double cpu_seconds = 0;
    long growth_kib = 0;
    bool peak_reset = false;
};

// Runs the answer in a child forked for it; what it found comes back
// through a pipe.
Measured measure(const std::function<Outcome(const std::string&)>& answer, const std::string& path,
                 const std::string& warm) {
    int fds[2];
    if (::pipe(fds) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        answer(warm);
        Measured m;
        m.peak_reset = reset_peak();
        const long before = status_kib("VmRSS");
        const double cpu_before = cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        m.outcome = answer(path);
        m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        m.cpu_seconds = cpu_seconds() - cpu_before;
        m.growth_kib = (m.peak_reset ? status_kib("VmHWM") : status_kib("VmRSS")) - before;
        if (::write(fds[1], &m, sizeof m) != ssize_t(sizeof m))
            ::_exit(3);
        ::_exit(0);
    }
    ::close(fds[1]);
    Measured m;
    const bool got = ::read(fds[0], &m, sizeof m) == ssize_t(sizeof m);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!got) {
        std::snprintf(m.outcome.detail, sizeof m.outcome.detail, "the child failed (status %d)",
                      status);
        m.seconds = 1e9;
    }
    return m;
}

Outcome outcome(bool accepted, const std::string& detail) {
    Outcome o;
    o.accepted = accepted;
    std::snprintf(o.detail, sizeof o.detail, "%s", detail.c_str());
    return o;
}

// ---------------------------------------------------------------- readers

Outcome read_configuration(const std::string& path) {
    const QString name = QString::fromStdString(path);
    const UserFileBytes read = read_user_file(name, ConfigBounds::MaxBytes);
    if (!read.error.empty())
        return outcome(false, read.error.substr(read.error.rfind('\'') + 1));
    const std::string text = user_text_refusal(read.bytes);
    if (!text.empty())
        return outcome(false, text);
    ProjectState project;
    std::string refusal;
    const QJsonParseError::ParseError result =
        ConfigManager::parseBoundedConfig(read.bytes, project, &refusal);
    if (!refusal.empty())
        return outcome(false, refusal);
    if (result != QJsonParseError::NoError)
        return outcome(false, "does not parse");
    return outcome(true, format("%d devices, %d axes, %d groups", int(project.devices().size()),
                                int(project.axes().size()), int(project.groups().size())));
}

// The model bound to a group of two axes whose coordinates are those of the
// generated tables, as a download or the editors leave it.
CorrectionTensorModel* two_axis_model(bool longest) {
    auto* model = new CorrectionTensorModel;
    SliceSelection sel{"X", "Y", {}};
    model->set_axes_names({"X", "Y"}, sel);
    std::vector<double> coords(1000);
    for (int k = 0; k < 1000; ++k)
        coords[size_t(k)] = std::strtod(coordinate(k, longest).c_str(), nullptr);
    model->set_grid({coords, coords});
    model->update_correction_tensor(sel);
    return model;
}

Outcome import_table(CorrectionTensorModel& model, const std::string& path) {
    const CsvFileImport read =
        model.import_csv_file(QString::fromStdString(path), SliceSelection{"X", "Y", {}});
    if (!read.file_error.empty())
        return outcome(false, read.file_error.substr(read.file_error.rfind('\'') + 1));
    if (!read.format_error.empty())
        return outcome(false, read.format_error);
    return outcome(true, format("%zu lines applied", read.lines));
}

Outcome read_one_axis(const std::string& path) {
    const OneAxisCsvRead read = OneAxisCorrectionCsv::read_file(QString::fromStdString(path));
    if (!read.error.empty())
        return outcome(false, read.error.substr(read.error.rfind('\'') + 1));
    return outcome(true, format("%zu rows", read.rows.size()));
}

Outcome read_parameters(const std::string& path) {
    const UserFileBytes read = read_user_file(QString::fromStdString(path), MaxParamsFileBytes);
    if (!read.error.empty())
        return outcome(false, read.error.substr(read.error.rfind('\'') + 1));
    const std::string text = user_text_refusal(read.bytes);
    if (!text.empty())
        return outcome(false, text);
    const ParametersTable* typeA =
        default_parameters_table.value(QStringLiteral("mitsuservo_type_A"), nullptr);
    if (!typeA)
        return outcome(false, "no catalogue");
    const ParamsFileCheck check = check_params_file_utf8(read.bytes, *typeA);
    if (check.problem != ParamsFileCheck::None)
        return outcome(false, format("problem %d on line %d", int(check.problem), check.line));
    return outcome(true, format("%d values", int(check.values.size())));
}

// As the window reads it: the bytes checked as a text, then as a list.
Outcome read_startup_script(const std::string& path) {
    const UserFileBytes read =
        read_user_file(QString::fromStdString(path), RemoteStand::MaxAppsListBytes);
    if (!read.error.empty())
        return outcome(false, read.error.substr(read.error.rfind('\'') + 1));
    const std::string text = user_text_refusal(read.bytes);
    if (!text.empty())
        return outcome(false, text);
    QVector<QString> names;
    const std::string refusal = daemon_reply::appsListRefusal(read.bytes, &names);
    if (!refusal.empty())
        return outcome(false, refusal);
    return outcome(true, format("%d applications", int(names.size())));
}

// ---------------------------------------------------------------- cases

struct Case {
    std::string name;
    std::string path;
    std::function<Outcome(const std::string&)> answer;
    std::string warm; // a small file of the same kind
};

long long file_size(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Blocks of the file on the disk: a sparse file takes none.
long long disk_size(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_blocks) * 512 : -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The program's own allocator settings (main sets them the same way).
    configureAllocatorForDocuments();
    // The configuration reader prints what it parses: into nothing here, as
    // a console costs what its terminal costs.
    static vyrn::test_width_ostream discard;
    vyrn::current_ostream = &discard;

    std::string dir;
    bool remove = false;
    if (argc > 1) {
        dir = argv[1];
        ::mkdir(dir.c_str(), 0700);
    } else {
        char name[] = "/tmp/kestrum_file_bounds_XXXXXX";
        if (!::mkdtemp(name)) {
            std::perror("mkdtemp");
            return 2;
        }
        dir = name;
        remove = true;
    }
    const auto at = [&dir](const char* name) { return dir + "/" + name; };
    std::printf("load before: %s", load_average().c_str());
    std::printf("generating the files in %s\n", dir.c_str());
    std::fflush(stdout);

    // The small files each case answers first.
    configuration(at("config_small.json"), 2, 2, 1);
    FileWriter(at("table_small.csv"))("Grid:X,Grid:Y,Real:X,Real:Y\n0,0,0,0\n");
    FileWriter(at("one_axis_small.csv"))("0,0\n1,0.5\n");
    FileWriter(at("params_small.txt"))("PA01 1000\nPA06 2\n");
    FileWriter(at("startup_small.json"))("{\"apps\": [{\"name\": \"motion\"}]}\n");

    const long long config_max = ConfigBounds::MaxBytes;
    configuration(at("config_at_counts.json"), ConfigBounds::MaxDevices, ConfigBounds::MaxAxes,
                  ConfigBounds::MaxGroups);
    configuration(at("config_at_bytes.json"), ConfigBounds::MaxDevices, ConfigBounds::MaxAxes,
                  ConfigBounds::MaxGroups, long(config_max));
    configuration(at("config_groups_over.json"), 2, 2, ConfigBounds::MaxGroups + 1);
    empty_list(at("config_10M_empty_groups.json"), "intgroups", 10000000, "{}");
    empty_list(at("config_1M_devices.json"), "devices", 1160000,
               "{\"name\": \"d\", \"type\": \"mitsuservo_type_A\"}");
    sparse(at("config_bytes_over.json"), off_t(config_max) + 1);
    sparse(at("config_2GiB_sparse.json"), off_t(2) * 1024 * 1024 * 1024);

    table(at("table_1M_nodes.csv"), false);
    table(at("table_at_bytes.csv"), true);
    {
        FileWriter out(at("table_one_line.csv"));
        out("Grid:X,Grid:Y,Real:X,Real:Y\n");
        const std::string run(1 << 16, '1');
        for (int i = 0; i < 107 * 16; ++i)
            out(i ? "," + run.substr(1) : run);
    }
    {
        FileWriter out(at("table_lines_over.csv"));
        out("Grid:X,Grid:Y,Real:X,Real:Y\n");
        std::string run;
        for (size_t i = 0; i <= CorrectionTensorModel::max_nodes; ++i) {
            run += "0.000000,0.000000,0.000000,0.000000\n";
            if (run.size() > (1 << 16)) {
                out(run);
                run.clear();
            }
        }
        out(run);
    }
    std::unique_ptr<CorrectionTensorModel> plain_model(two_axis_model(false));
    sparse(at("table_bytes_over.csv"), off_t(plain_model->max_csv_bytes()) + 1);

    {
        // Rows of the longest length, up to the byte bound: more rows than
        // the panel takes.
        FileWriter out(at("one_axis_at_bytes.csv"));
        std::string line = "-123456.789,0.001\n";
        for (long n = 0; n + long(line.size()) <= OneAxisCorrectionCsv::max_file_bytes;
             n += long(line.size()))
            out(line);
    }
    repeat_lines(at("one_axis_at_rows.csv"), "-123456.789,0.001\r\n",
                 long(OneAxisCorrectionCsv::max_rows));
    {
        // Every parameter of the drive once, and the same file padded to the
        // bound with its lines again (refused at the first repeat).
        const ParametersTable* typeA =
            default_parameters_table.value(QStringLiteral("mitsuservo_type_A"), nullptr);
        if (!typeA)
            return 2;
        std::string lines;
        for (const ParameterRecord& r : *typeA)
            lines += r.name.toStdString() + " " + r.default_value.toStdString() + "\n";
        FileWriter(at("params_catalogue.txt"))(lines);
        FileWriter out(at("params_at_bytes.txt"));
        for (long n = 0; n + long(lines.size()) <= MaxParamsFileBytes; n += long(lines.size()))
            out(lines);
    }
    {
        FileWriter out(at("startup_at_bytes.json"));
        out("{\"apps\": [\n");
        const long bound = long(RemoteStand::MaxAppsListBytes);
        for (int i = 0; out.size() < bound - 200; ++i)
            out(format("%s{\"name\": \"application%d\", \"args\": [\"--config\", "
                       "\"/etc/app%d.json\"]}",
                       i ? ",\n" : "", i, i));
        out("\n]}\n");
    }

    std::unique_ptr<CorrectionTensorModel> longest_model(two_axis_model(true));
    CorrectionTensorModel* plain = plain_model.get();
    CorrectionTensorModel* longest = longest_model.get();
    const auto config = [&](const char* label, const char* file) {
        return Case{label, at(file), read_configuration, at("config_small.json")};
    };
    const auto csv = [&](const char* label, const char* file, CorrectionTensorModel* model) {
        return Case{label, at(file),
                    [model](const std::string& path) { return import_table(*model, path); },
                    at("table_small.csv")};
    };
    std::vector<Case> cases = {
        config("configuration: 4096 devices, 4096 axes, 4096 groups", "config_at_counts.json"),
        config("configuration: the same, padded to 64 MiB", "config_at_bytes.json"),
        config("configuration: 4097 groups", "config_groups_over.json"),
        config("configuration: 10 million empty groups", "config_10M_empty_groups.json"),
        config("configuration: 1.16 million devices", "config_1M_devices.json"),
        config("configuration: 64 MiB and one byte", "config_bytes_over.json"),
        config("configuration: 2 GiB, sparse", "config_2GiB_sparse.json"),
        csv("multi-axis CSV: 1,000,000 nodes", "table_1M_nodes.csv", plain),
        csv("multi-axis CSV: 1,000,000 nodes, every number at its longest", "table_at_bytes.csv",
            longest),
        csv("multi-axis CSV: one line of 107 MiB", "table_one_line.csv", plain),
        csv("multi-axis CSV: 1,000,001 node lines", "table_lines_over.csv", plain),
        csv("multi-axis CSV: one byte over the bound, sparse", "table_bytes_over.csv", plain),
        {"one-axis CSV: 1 MiB of rows", at("one_axis_at_bytes.csv"), read_one_axis,
         at("one_axis_small.csv")},
        {"one-axis CSV: 10,000 rows", at("one_axis_at_rows.csv"), read_one_axis,
         at("one_axis_small.csv")},
        {"parameter file: the whole catalogue", at("params_catalogue.txt"), read_parameters,
         at("params_small.txt")},
        {"parameter file: 1 MiB of it again and again", at("params_at_bytes.txt"), read_parameters,
         at("params_small.txt")},
        {"startup script: 1 MiB of applications", at("startup_at_bytes.json"), read_startup_script,
         at("startup_small.json")},
    };

    std::printf("\n%-62s %11s %9s %9s %9s %7s  %s\n", "file", "bytes", "answer", "(cpu)", "growth",
                "x size", "what the reader said");
    bool held = true;
    bool peaks = true;
    for (const Case& c : cases) {
        const Measured m = measure(c.answer, c.path, c.warm);
        const long long size = file_size(c.path);
        const long long disk = disk_size(c.path);
        // A sparse file is measured against what a real one of its size
        // could make the process take: its size.
        const double ratio = size > 0 ? double(m.growth_kib) * 1024.0 / double(size) : 0.0;
        const bool ok = m.seconds <= 1.0 && (ratio <= 3.0 || m.growth_kib < 1024);
        held = held && ok;
        peaks = peaks && m.peak_reset;
        std::printf("%-62s %11lld %7.0f ms %6.0f ms %6.1f MB %6.2fx  %s%s: %s%s\n", c.name.c_str(),
                    size, m.seconds * 1000.0, m.cpu_seconds * 1000.0, double(m.growth_kib) / 1024.0,
                    ratio, m.outcome.accepted ? "accepted" : "refused",
                    disk < size / 2 ? " (sparse)" : "", m.outcome.detail, ok ? "" : "  <-- MISSED");
    }
    std::printf("\nload after: %s", load_average().c_str());
    if (!peaks)
        std::printf("\n(the kernel did not reset the peak: growth is the resident size after)\n");
    std::printf("\ngoal (every answer within 1 s, growth at most 3x the file or below 1 MiB): %s\n",
                held ? "held" : "MISSED");
    if (remove)
        std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}

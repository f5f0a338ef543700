// Reading and writing a configuration of 64 devices and 64 axes against Qt's
// JSON document alone parsing and writing the same text: the floor, since the
// reader parses with Qt (or as Qt does) and the writer writes with Qt. The
// text is the project's own written form of a generated document. Reading
// documents of 1 MB and 8 MB with trailing commas shows that the time grows
// with the size alone.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include <QByteArray>
#include <QJsonDocument>

#include <vyrn/io/stream.h>

#include "model/ProjectState.h"
#include "model/configmanager.h"
#include "ratio_reporter.h"

namespace {

// The types are picked by index modulo 3, so consecutive servos rotate through all three;
// commas_text reuses the same list.
const char* const servo_types[] = {"mitsuservo_type_A", "mitsuservo_type_B", "kollmorgen_servo"};

// 1 CNC driver, 3 synchronisers and 60 servos; 40 simple axes, 12 scan axes
// and 12 modern-API axes on the CNC driver.
std::string generated_document() {
    // The CNC driver comes first; each later device brings its own leading ",\n", so the list
    // never ends in a comma.
    std::string devices = "{ \"name\": \"cnc\", \"type\": \"movrixcnc\", \"prefix\": \"cnc0\" }";
    // One scratch buffer serves every element: each snprintf overwrites it before its text is
    // appended.
    char buf[1024];
    for (int i = 0; i < 3; ++i) {
        std::snprintf(buf, sizeof(buf),
                      ",\n{ \"name\": \"sync%d\", \"type\": \"sync\", \"address\": %d, "
                      "\"updateTime\": 50 }",
                      i, 100 + i);
        devices += buf;
    }
    // Servo i gets address i + 1 (1 to 60), the type servo_types[i % 3], and an internal encoder
    // for even i and an external one for odd i; servo4, for example, has address 5, the second
    // type and an internal encoder.
    for (int i = 0; i < 60; ++i) {
        std::snprintf(buf, sizeof(buf),
                      ",\n{ \"name\": \"servo%d\", \"type\": \"%s\", \"address\": %d, "
                      "\"encoderType\": \"%s\", \"updateTime\": 50 }",
                      i, servo_types[i % 3], i + 1, i % 2 ? "external" : "internal");
        devices += buf;
    }
    // The gear block is shared by the simple and modern-API axes, pasted into their element
    // through %s; the scan axes carry none.
    const char* gear = "\"gear\": { \"mul\": 1, \"gear1inputRatio\": 5, \"gear2num\": 1, "
                       "\"gear2den\": 1, \"beta\": 19.5283, \"outputDiam\": 30, \"outputMul\": 1, "
                       "\"twoLink\": false }";
    std::string axes;
    // Axes 0 to 39 are simple, 40 to 51 scan axes and 52 to 63 modern-API axes, giving 40 + 12 +
    // 12 = 64.
    for (int i = 0; i < 64; ++i) {
        if (i < 40) {
            std::snprintf(buf, sizeof(buf),
                          "{ \"name\": \"axis%d\", \"type\": \"simple\", \"motionType\": "
                          "\"linear\", \"servo\": \"servo%d\", \"defaultSpeed_rpm\": 100, "
                          "\"defaultAccel_ms\": 3000, \"maxSpeed_rpm\": 1500, \"minAccel_ms\": "
                          "1000, \"reverse\": %d, \"backwardLimit\": -250.5, \"forwardLimit\": "
                          "250.5, %s }",
                          i, i, i % 2, gear);
        } else if (i < 52) {
            // Scan axes spread over the three synchronisers by i % 3: axis40 takes sync1, axis41
            // sync2 and axis42 sync0.
            std::snprintf(buf, sizeof(buf),
                          "{ \"name\": \"axis%d\", \"type\": \"sync_axis\", \"motionType\": "
                          "\"round\", \"servo\": \"servo%d\", \"syncro\": \"sync%d\", "
                          "\"defaultSpeed_rpm\": 50, \"defaultAccel_ms\": 100, \"maxSpeed_rpm\": "
                          "60, \"minAccel_ms\": 10, \"reverse\": 1, \"backwardLimit\": 0, "
                          "\"forwardLimit\": 0, \"unitRatio\": 2.5, \"fully_closed_sensor\": "
                          "\"renishaw_8388608\" }",
                          i, i, i % 3);
        } else {
            std::snprintf(
                buf, sizeof(buf),
                "{ \"name\": \"axis%d\", \"type\": \"common_axis\", \"motionType\": "
                "\"linear\", \"reverse\": false, \"moveapi\": { \"type\": \"cnc_tandem\", "
                "\"cnc_driver\": \"cnc\", \"defaultSpeed_rpm\": 100, "
                "\"defaultAccelTime_ms\": 3000, \"maxSpeed_rpm\": 1500, "
                "\"minAccelTime_ms\": 1000, \"tandemSyncLimit\": 0.1, "
                "\"use_cnc_feedback\": false, \"subaxes\": [ { \"servo_name\": "
                "\"servo%d\", \"symbol\": \"X\", \"multiplier\": 1 } ], %s } }",
                i, i - 4, gear);
        }
        // A separator goes before every element but the first, which keeps the axis list free of
        // trailing commas.
        if (i)
            axes += ",\n";
        axes += buf;
    }
    // The device and axis lists are spliced between fixed top-level fields; the single group names
    // axis52 and axis53, the first two modern-API axes, and the cnc driver they are bound to.
    return "{ \"loglevel\": \"info\", \"idn\": [\"VELLANCE\", \"kvn700\", \"ZMT0590\", \"1.2.1\"],"
           " \"paths\": { \"mrs\": \"/dev/ttyS3\", \"drv\": \"/dev/ttyS2\", \"can\": "
           "\"/dev/ttyS0\" }, \"ports\": { \"scpi\": 5025, \"ncpi\": 5026, \"data\": 5802 },"
           " \"devices\": [\n" +
           devices + "\n], \"axes\": [\n" + axes +
           "\n], \"intgroups\": [ { \"name\": \"g\", \"type\": \"movrixcnc_igroup\", \"axes\": "
           "[\"axis52\", \"axis53\"], \"driver\": \"cnc\" } ] }";
}

// The reader prints what it parses: into nothing, for every case.
vyrn::test_width_ostream discard;
// The comma expression redirects the stream during static initialisation, before any case runs;
// the bool only gives the assignment a place to run and is never read.
[[maybe_unused]] const bool quiet = (vyrn::current_ostream = &discard, true);

// The written form of the generated project: what both sides read.
const QByteArray& config_text() {
    // The text is built once, on the first call from any case, under the language's rule for
    // function-local statics; every later call returns the same bytes, so the read and write cases
    // all see identical input.
    static const QByteArray text = [] {
        ProjectState state;
        const QByteArray source = QByteArray::fromStdString(generated_document());
        // Both counts must come out at 64 (1 + 3 + 60 devices, 40 + 12 + 12 axes); otherwise a
        // reader that dropped elements would be timed on a smaller document.
        if (ConfigManager::parseJsonDevConfig(source, state) != QJsonParseError::NoError ||
            state.devices().size() != 64 || state.axes().size() != 64) {
            std::fprintf(stderr, "the generated configuration did not read as 64 + 64\n");
            std::exit(1);
        }
        // Both sides read this rewrite rather than the assembled source, so the cases time the
        // form the project itself saves.
        return state.toJsonText();
    }();
    return text;
}

void read_ours(benchmark::State& state) {
    const QByteArray& text = config_text();
    for (auto _ : state) {
        // A fresh state per iteration means each parse fills an empty project; its construction
        // and destruction fall inside the timed loop.
        ProjectState project;
        benchmark::DoNotOptimize(ConfigManager::parseJsonDevConfig(text, project));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
void read_qt(benchmark::State& state) {
    const QByteArray& text = config_text();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void write_ours(benchmark::State& state) {
    ProjectState project;
    // The text is parsed once, outside the loop, so only the writing is timed.
    ConfigManager::parseJsonDevConfig(config_text(), project);
    for (auto _ : state)
        benchmark::DoNotOptimize(project.toJsonText());
}
void write_qt(benchmark::State& state) {
    const QJsonDocument doc = QJsonDocument::fromJson(config_text());
    // Qt's default indented output of the parsed document must match the project's text byte for
    // byte, so both writers produce the same bytes and their times compare like with like.
    if (doc.toJson() != config_text()) {
        std::fprintf(stderr, "Qt does not write the project's text back unchanged\n");
        std::exit(1);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.toJson());
}

// A document of about `bytes` bytes whose every element and list ends in a
// trailing comma, as hand-edited files have them; and the same text without
// the commas, which is what Qt is given.
const QByteArray& commas_text(size_t bytes, bool with_commas) {
    // Each text is cached per size and comma choice. std::map keeps references to its values valid
    // across later insertions, so a reference returned earlier stays usable after another size is
    // built.
    static std::map<std::pair<size_t, bool>, QByteArray> texts;
    QByteArray& text = texts[{bytes, with_commas}];
    // An empty entry means the text is not built yet, since a generated text always holds at least
    // its opening.
    if (text.isEmpty()) {
        const char* comma = with_commas ? "," : "";
        // With commas the ports object ends in "5026, }"; without them it ends in "5026 }".
        std::string doc = "{ \"ports\": { \"scpi\": 5025, \"ncpi\": 5026" + std::string(comma) +
                          " },\n \"devices\": [\n";
        char buf[256];
        // The loop stops at the first element that brings the text to `bytes` or beyond, so the
        // document exceeds the request: for 1 << 20 it is 1,048,576 bytes plus at most one element
        // and the closing brackets.
        for (int i = 0; doc.size() < bytes; ++i) {
            // Addresses cycle through 1 to 200 (i % 200 + 1), and the comma flag adds a trailing
            // comma after each element's last field.
            std::snprintf(
                buf, sizeof(buf),
                "%s    { \"name\": \"servo%d\", \"type\": \"%s\", \"address\": %d%s\n    }",
                i ? ",\n" : "", i, servo_types[i % 3], i % 200 + 1, comma);
            doc += buf;
        }
        // A trailing comma follows the last element and the list's ], then the closing brace;
        // without commas the same text is plain JSON.
        doc += std::string(comma) + "\n]" + comma + "\n}";
        text = QByteArray::fromStdString(doc);
    }
    return text;
}

void read_commas_ours(benchmark::State& state) {
    // state.range(0) is the byte size given by the registration's Arg.
    const QByteArray& text = commas_text(static_cast<size_t>(state.range(0)), true);
    for (auto _ : state) {
        ProjectState project;
        benchmark::DoNotOptimize(ConfigManager::parseJsonDevConfig(text, project));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
void read_commas_qt(benchmark::State& state) {
    const QByteArray& text = commas_text(static_cast<size_t>(state.range(0)), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

} // namespace

// 1 << 20 is 1,048,576 bytes and 8 << 20 is 8,388,608; the 1 MB and 8 MB sizes each run for both
// readers.
BENCHMARK(read_commas_ours)
    ->Name("config read 1 MB with trailing commas/ours")
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(read_commas_qt)
    ->Name("config read 1 MB with trailing commas/QJsonDocument")
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(read_commas_ours)
    ->Name("config read 8 MB with trailing commas/ours")
    ->Arg(8 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(read_commas_qt)
    ->Name("config read 8 MB with trailing commas/QJsonDocument")
    ->Arg(8 << 20)
    ->Unit(benchmark::kMillisecond);
// The 16 MB and 50 MB sizes (50 << 20 is 52,428,800 bytes) run for our reader alone, with no Qt
// counterpart.
BENCHMARK(read_commas_ours)
    ->Name("config read 16 MB with trailing commas/ours")
    ->Arg(16 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(read_commas_ours)
    ->Name("config read 50 MB with trailing commas/ours")
    ->Arg(50 << 20)
    ->Unit(benchmark::kMillisecond);
// These four cases take no argument and all share config_text's document.
BENCHMARK(read_ours)->Name("config read 64 devices 64 axes/ours");
BENCHMARK(read_qt)->Name("config read 64 devices 64 axes/QJsonDocument");
BENCHMARK(write_ours)->Name("config write 64 devices 64 axes/ours");
BENCHMARK(write_qt)->Name("config write 64 devices 64 axes/QJsonDocument");

KESTRUM_BENCH_MAIN()

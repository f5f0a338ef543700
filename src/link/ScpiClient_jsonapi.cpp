// The JSON API link of the server client: opening and closing it, and the
// four correction-table requests made over it.
#include "ScpiClient.h"

#include <chrono>
#include <exception>
#include <stdexcept>

#include <vyrn/fprint/fprint.h>
#include <vyrn/inet/socket.h>
#include <vyrn/print/print.h>
#include <vyrn/vtree/json.h>

#include "model/correction_tensor_model.h"
#include "model/one_axis_correction_csv.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kJsonApiDialTimeout = 2000ms;
constexpr auto kJsonApiInputTimeout = 1000ms;
// Replies are bounded by the largest table the model takes, so that every
// such table can be read and a broken peer cannot grow our memory beyond it.
std::string too_long_text(const std::string& reason, size_t max_bytes) {
    return vyrn::format("{} (a JSON API reply longer than {} bytes)", reason, max_bytes);
}

void close_quietly(vyrn::inet::tcp_client& link) {
    try {
        link.disconnect();
    } catch (const std::exception&) {
        // the descriptor is gone either way
    }
}

bool succeeded(const vyrn::vtree& reply) {
    const vyrn::vtree* s = reply.member("success");
    return s && s->as_bool();
}

size_t list_size(const vyrn::vtree* node) {
    return node && node->is_list() ? node->unsafe_list_const().size() : 0;
}

vyrn::vtree number_list(const std::vector<double>& values) {
    vyrn::vtree list(vyrn::vtree_type::list);
    for (double v : values)
        list.as_list().emplace_back(v);
    return list;
}

} // namespace

// ---------------------------------------------------------------- the link

bool ScpiClient::connect_to_jsonapi_socket(QString ip, quint16 protobuf_port) {
    vyrn::println("Try connect to jsonapi server", unsigned(protobuf_port));
    try {
        vyrn::inet::tcp_client link = vyrn::inet::tcp_client::dial(
            vyrn::hostaddr(ip.toStdString()), protobuf_port, kJsonApiDialTimeout);
        link.set_input_timeout(kJsonApiInputTimeout);
        {
            std::lock_guard<std::mutex> lock(_jsonMutex);
            if (_closing.load()) {
                // The close that is on its way must not leave this link open.
                close_quietly(link);
                throw std::runtime_error("the connection is being closed");
            }
            _protobuf_client = link;
            _jsonAddress = ip.toStdString();
            _jsonPort = protobuf_port;
            ++_jsonEpoch;
        }
        vyrn::println("Jsonapi client connection established");
        return true;
    } catch (const std::exception& e) {
        vyrn::fprintln("Exception in jsonapi_client::open: {}", std::string(e.what()));
        closeConnection();
        return false;
    }
}

void ScpiClient::closeJsonLink() {
    vyrn::inet::tcp_client link;
    {
        std::lock_guard<std::mutex> lock(_jsonMutex);
        link = _protobuf_client;
        _protobuf_client = vyrn::inet::tcp_client();
        _jsonAddress.clear();
        ++_jsonEpoch;
    }
    // Shared with the copy a request may be reading from: this wakes it.
    close_quietly(link);
}

vyrn::inet::tcp_client ScpiClient::json_link(uint64_t* epoch_out) {
    std::unique_lock<std::mutex> lock(_jsonMutex);
    if (_protobuf_client.is_connected()) {
        *epoch_out = _jsonEpoch;
        return _protobuf_client;
    }
    // Not opened by the connect sequence yet, or the client is closed: the
    // write fails as a write on a closed link does.
    if (_jsonAddress.empty() || !_connected.load())
        throw vyrn::inet::tcp_write_error();
    const std::string address = _jsonAddress;
    const quint16 port = _jsonPort;
    const uint64_t epoch = _jsonEpoch;
    lock.unlock();

    // Closed after a failed request: one dial while the server is connected.
    vyrn::fprintln("JsonApi: dialling {}:{} again", address, unsigned(port));
    vyrn::inet::tcp_client link;
    try {
        link = vyrn::inet::tcp_client::dial(vyrn::hostaddr(address), port, kJsonApiDialTimeout);
    } catch (const std::exception& e) {
        vyrn::fprintln("JsonApi: the link cannot be dialled: {}", std::string(e.what()));
        throw vyrn::inet::tcp_write_error();
    }
    link.set_input_timeout(kJsonApiInputTimeout);

    lock.lock();
    if (epoch != _jsonEpoch || !_connected.load()) {
        // Closed or opened anew meanwhile: this link must not outlive that.
        lock.unlock();
        close_quietly(link);
        throw vyrn::inet::tcp_write_error();
    }
    _protobuf_client = link;
    *epoch_out = ++_jsonEpoch;
    return link;
}

void ScpiClient::json_write(vyrn::inet::tcp_client& link, const std::string& msg) {
    const std::string line = msg + "\r\n";
    link.write(line.data(), line.size());
}

std::string ScpiClient::json_reply(vyrn::inet::tcp_client& link, size_t max_bytes,
                                   const std::string& too_long) {
    // Taken through a buffer: one receive for what has arrived, the input
    // time-out still the longest wait for the next byte.
    std::string line;
    const ReplyLineReader::Result r = _jsonReader.read_line(link, max_bytes, line);
    if (r == ReplyLineReader::Result::Line)
        return line;
    // Every failure closes the link: a reply still on its way must not be
    // read as the answer to the next request.
    close_quietly(link);
    _jsonReader.reset();
    if (r == ReplyLineReader::Result::TooLong)
        throw std::runtime_error(too_long);
    vyrn::println(r == ReplyLineReader::Result::TimedOut ? "timeout" : "closed");
    return std::string();
}

void ScpiClient::jsonapi_send(const std::string& msg) {
    std::lock_guard<std::mutex> turn(_jsonTurn);
    vyrn::fprintln("JsonApi send: {}", msg);
    uint64_t epoch = 0;
    vyrn::inet::tcp_client link = json_link(&epoch);
    json_write(link, msg);
}

// ---------------------------------------------------------------- requests

void ScpiClient::send_axis_correction_table(const std::string& axis_name,
                                            const std::vector<std::pair<double, double>>& table,
                                            bool enable) {
    std::vector<double> points;
    std::vector<double> deltas;
    for (const auto& p : table) {
        points.push_back(p.first);
        deltas.push_back(p.second);
    }
    vyrn::vtree request;
    request["cmd"] = "set_oneaxis_correction";
    request["answer"] = false;
    request["points"] = number_list(points);
    request["deltas"] = number_list(deltas);
    request["axis_name"] = axis_name;
    request["enabled"] = enable;
    // Built in full before anything is sent: a name the writer refuses throws here.
    jsonapi_send(vyrn::json::to_string(request, false));
}

std::string ScpiClient::json_exchange(const std::string& text, size_t max_bytes,
                                      const std::string& too_long) {
    // One request's write and read stay together.
    std::lock_guard<std::mutex> turn(_jsonTurn);
    vyrn::fprintln("JsonApi send: {}", text);
    uint64_t epoch = 0;
    vyrn::inet::tcp_client link = json_link(&epoch);
    if (epoch != _jsonReaderEpoch) {
        // Another link: what was left of the last one is no reply here.
        _jsonReader.reset();
        _jsonReaderEpoch = epoch;
    }
    json_write(link, text);
    return json_reply(link, max_bytes, too_long);
}

std::tuple<std::vector<double>, std::vector<double>, bool>
ScpiClient::request_one_axis_correction(const std::string& axis_name) {
    vyrn::vtree request;
    request["cmd"] = "get_oneaxis_correction";
    request["answer"] = true;
    request["axis_name"] = axis_name;
    const std::string text = vyrn::json::to_string(request, false);

    const size_t max_bytes = OneAxisCorrectionCsv::max_reply_bytes;
    const std::string line =
        json_exchange(text, max_bytes,
                      too_long_text(vyrn::format("the table has more than {} rows",
                                                 OneAxisCorrectionCsv::max_rows),
                                    max_bytes));
    if (line.empty())
        return {{}, {}, false};

    const vyrn::vtree reply = vyrn::json::parse(line);
    vyrn::println("reply:", line);
    if (!succeeded(reply)) {
        vyrn::println("request_one_axis_correction fault");
        return {{}, {}, false};
    }
    const vyrn::vtree* points = reply.member("points");
    const vyrn::vtree* deltas = reply.member("deltas");
    const size_t count = list_size(points);
    vyrn::println("tr_points_list.size", count);
    if (list_size(deltas) < count) {
        // A delta for every point, or the table is not taken at all.
        vyrn::println("request_one_axis_correction fault");
        return {{}, {}, false};
    }
    std::vector<double> p;
    std::vector<double> d;
    for (size_t i = 0; i < count; ++i) {
        p.push_back(static_cast<double>(points->unsafe_list_const()[i].as_numer()));
        d.push_back(static_cast<double>(deltas->unsafe_list_const()[i].as_numer()));
    }
    vyrn::println("points.size", p.size());
    vyrn::println("deltas.size", d.size());
    const vyrn::vtree* enabled = reply.member("enabled");
    return {p, d, enabled ? enabled->as_bool_default(true) : true};
}

vyrn::vtree ScpiClient::get_multiple_axis_correction_table(std::string group_name, size_t axes) {
    vyrn::vtree request;
    request["cmd"] = "get_multiaxes_correction";
    request["answer"] = true;
    request["group_name"] = group_name;
    const std::string text = vyrn::json::to_string(request, false);

    const size_t max_bytes = CorrectionTensorModel::max_download_bytes(axes);
    const std::string line =
        json_exchange(text, max_bytes,
                      too_long_text(vyrn::format("the table has more than {} nodes",
                                                 CorrectionTensorModel::max_nodes),
                                    max_bytes));
    if (line.empty())
        return vyrn::vtree();

    vyrn::println("reply:", line);
    const vyrn::vtree reply = vyrn::json::parse(line);
    if (!succeeded(reply)) {
        vyrn::println("get_multiple_axis_correction_table fault");
        return vyrn::vtree();
    }
    const vyrn::vtree* result = reply.member("result");
    return result ? *result : vyrn::vtree();
}

void ScpiClient::set_multiple_axis_correction_table(std::string name, bool enable,
                                                    std::vector<std::vector<double>> grid,
                                                    quelt::tensor<std::vector<double>> deltas) {
    vyrn::vtree shape(vyrn::vtree_type::list);
    for (size_t extent : deltas.shape())
        shape.as_list().emplace_back(static_cast<unsigned long long>(extent));

    vyrn::vtree storage(vyrn::vtree_type::list);
    const size_t elements = deltas._storage ? deltas.storage().size() : 0;
    vyrn::println("storage.size()", elements);
    for (size_t i = 0; i < elements; ++i) {
        const std::vector<double>& element = deltas.storage()[i];
        storage.as_list().push_back(element.empty() ? vyrn::vtree() : number_list(element));
    }
    // Once, complete: printed after every element the list cost the square
    // of its length on the console.
    vyrn::println("storage_tr:", storage);

    // An axis without coordinates keeps its place as nil while a later axis
    // has some; trailing ones are left out.
    size_t used = 0;
    for (size_t i = 0; i < grid.size(); ++i)
        if (!grid[i].empty())
            used = i + 1;
    vyrn::vtree grid_list(vyrn::vtree_type::list);
    for (size_t i = 0; i < used; ++i)
        grid_list.as_list().push_back(grid[i].empty() ? vyrn::vtree() : number_list(grid[i]));

    vyrn::vtree request;
    request["cmd"] = "set_multiaxes_correction";
    request["answer"] = false;
    request["group_name"] = name;
    request["enable"] = enable;
    request["deltas"]["shape"] = shape;
    request["deltas"]["storage"] = storage;
    request["grid"] = grid_list;
    jsonapi_send(vyrn::json::to_string(request, false));
}

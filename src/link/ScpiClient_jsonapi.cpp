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
        const Waits w = waits();
        vyrn::inet::tcp_client link = vyrn::inet::tcp_client::dial(vyrn::hostaddr(ip.toStdString()),
                                                                   protobuf_port, w.jsonDial);
        link.set_input_timeout(w.jsonByte);
        {
            std::lock_guard<std::mutex> lock(_linkMutex);
            if (_closing.load()) {
                // The close that is on its way must not leave this link open.
                close_quietly(link);
                throw std::runtime_error("the connection is being closed");
            }
            _protobuf_client = link;
            _jsonReader = std::make_shared<ReplyLineReader>();
            _jsonAddress = ip.toStdString();
            _jsonPort = protobuf_port;
            _jsonComing = false;
        }
        _linkChanged.notify_all();
        vyrn::println("Jsonapi client connection established");
        return true;
    } catch (const std::exception& e) {
        vyrn::fprintln("Exception in jsonapi_client::open: {}", std::string(e.what()));
        closeConnection();
        return false;
    }
}

void ScpiClient::set_json_coming(bool coming) {
    {
        std::lock_guard<std::mutex> lock(_linkMutex);
        _jsonComing = coming;
    }
    _linkChanged.notify_all();
}

void ScpiClient::closeJsonLink() {
    vyrn::inet::tcp_client link;
    {
        std::lock_guard<std::mutex> lock(_linkMutex);
        link = _protobuf_client;
        _protobuf_client = vyrn::inet::tcp_client();
        _jsonReader = std::make_shared<ReplyLineReader>();
        _jsonAddress.clear();
    }
    // Shared with the copy a request may be reading from: this wakes it.
    close_quietly(link);
}

ScpiClient::JsonLink ScpiClient::json_link(const request::Ticket* ticket) {
    const std::string what = "JSON API request";
    std::unique_lock<std::mutex> lock(_linkMutex);
    // The pages ask as soon as the tables are announced; the connect
    // sequence dials the link right after. A request waits for that, or
    // for the session to end.
    const uint64_t generation = _generation->load();
    _linkChanged.wait(lock, [&] {
        return !_jsonComing || _protobuf_client.is_connected() || _generation->load() != generation;
    });
    check_ticket(ticket, what);
    if (_protobuf_client.is_connected())
        return {_protobuf_client, _jsonReader, _waits.jsonByte};
    // Not opened by the connect sequence, or the client is closed: the
    // write fails as a write on a closed link does.
    if (_jsonAddress.empty() || !_connected.load())
        throw vyrn::inet::tcp_write_error();
    const std::string address = _jsonAddress;
    const quint16 port = _jsonPort;
    const Waits w = _waits;
    lock.unlock();

    // Closed after a failed request: one dial while the server is connected.
    vyrn::fprintln("JsonApi: dialling {}:{} again", address, unsigned(port));
    vyrn::inet::tcp_client link;
    try {
        link = vyrn::inet::tcp_client::dial(vyrn::hostaddr(address), port, w.jsonDial);
    } catch (const std::exception& e) {
        vyrn::fprintln("JsonApi: the link cannot be dialled: {}", std::string(e.what()));
        throw vyrn::inet::tcp_write_error();
    }
    link.set_input_timeout(w.jsonByte);

    lock.lock();
    if (_generation->load() != generation || _jsonAddress != address || !_connected.load()) {
        // Closed or opened anew meanwhile: this link must not outlive that.
        lock.unlock();
        close_quietly(link);
        lock.lock();
        check_ticket(ticket, what);
        throw vyrn::inet::tcp_write_error();
    }
    _protobuf_client = link;
    _jsonReader = std::make_shared<ReplyLineReader>();
    return {link, _jsonReader, w.jsonByte};
}

void ScpiClient::json_write(JsonLink& link, const std::string& msg, const request::Ticket* ticket) {
    {
        // Written only for a session that is still current.
        std::lock_guard<std::mutex> lock(_linkMutex);
        check_ticket(ticket, "JSON API request");
    }
    const std::string line = msg + "\r\n";
    link.client.write(line.data(), line.size());
}

ScpiClient::JsonRead ScpiClient::json_reply(JsonLink& link, size_t max_bytes,
                                            const std::string& too_long, std::string& line) {
    // Taken through a buffer: one receive for what has arrived, the input
    // time-out still the longest wait for the next byte.
    link.client.set_input_timeout(link.byteWait);
    const ReplyLineReader::Result r = link.reader->read_line(link.client, max_bytes, line);
    if (r == ReplyLineReader::Result::Line)
        return JsonRead::Line;
    // Every failure closes the link: a reply still on its way must not be
    // read as the answer to the next request.
    close_quietly(link.client);
    link.reader->reset();
    if (r == ReplyLineReader::Result::TooLong)
        throw std::runtime_error(too_long);
    const bool timedOut = r == ReplyLineReader::Result::TimedOut;
    vyrn::println(timedOut ? "timeout" : "closed");
    return timedOut ? JsonRead::TimedOut : JsonRead::Closed;
}

void ScpiClient::send_request(const std::string& msg, const request::Ticket* ticket) {
    std::lock_guard<std::mutex> turn(_jsonTurn);
    vyrn::fprintln("JsonApi send: {}", msg);
    JsonLink link = json_link(ticket);
    json_write(link, msg, ticket);
}

// ---------------------------------------------------------------- requests

namespace {

std::string one_axis_request(const std::string& axis_name,
                             const std::vector<std::pair<double, double>>& table, bool enable) {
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
    return vyrn::json::to_string(request, false);
}

} // namespace

void ScpiClient::send_axis_correction_table(const std::string& axis_name,
                                            const std::vector<std::pair<double, double>>& table,
                                            bool enable, const request::Ticket& ticket) {
    send_request(one_axis_request(axis_name, table, enable), &ticket);
}

ScpiClient::JsonRead ScpiClient::json_exchange(const std::string& text, size_t max_bytes,
                                               const std::string& too_long,
                                               const request::Ticket* ticket, std::string& line) {
    // One request's write and read stay together.
    std::lock_guard<std::mutex> turn(_jsonTurn);
    vyrn::fprintln("JsonApi send: {}", text);
    JsonLink link = json_link(ticket);
    json_write(link, text, ticket);
    return json_reply(link, max_bytes, too_long, line);
}

ScpiClient::JsonRead
ScpiClient::one_axis_exchange(const std::string& axis_name, const request::Ticket* ticket,
                              std::tuple<std::vector<double>, std::vector<double>, bool>& table,
                              std::string& refusal) {
    vyrn::vtree request;
    request["cmd"] = "get_oneaxis_correction";
    request["answer"] = true;
    request["axis_name"] = axis_name;
    const std::string text = vyrn::json::to_string(request, false);

    const size_t max_bytes = OneAxisCorrectionCsv::max_reply_bytes;
    std::string line;
    const JsonRead read =
        json_exchange(text, max_bytes,
                      too_long_text(vyrn::format("the table has more than {} rows",
                                                 OneAxisCorrectionCsv::max_rows),
                                    max_bytes),
                      ticket, line);
    table = {{}, {}, false};
    if (read != JsonRead::Line)
        return read;

    const vyrn::vtree reply = vyrn::json::parse(line);
    vyrn::println("reply:", line);
    if (!succeeded(reply)) {
        vyrn::println("request_one_axis_correction fault");
        return JsonRead::Line;
    }
    const vyrn::vtree* points = reply.member("points");
    const vyrn::vtree* deltas = reply.member("deltas");
    const size_t count = list_size(points);
    vyrn::println("tr_points_list.size", count);
    if (list_size(deltas) < count) {
        // A delta for every point, or the table is not taken at all.
        vyrn::println("request_one_axis_correction fault");
        refusal = vyrn::format("the reply holds {} points but {} deltas", count, list_size(deltas));
        return JsonRead::Refused;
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
    table = {p, d, enabled ? enabled->as_bool_default(true) : true};
    return JsonRead::Line;
}

std::tuple<std::vector<double>, std::vector<double>, bool>
ScpiClient::read_one_axis_correction(const std::string& axis_name, const request::Ticket& ticket) {
    std::tuple<std::vector<double>, std::vector<double>, bool> table;
    std::string refusal;
    const JsonRead read = one_axis_exchange(axis_name, &ticket, table, refusal);
    if (read == JsonRead::Refused)
        throw std::runtime_error(refusal);
    if (read == JsonRead::TimedOut)
        throw std::runtime_error(vyrn::format("no reply within {} ms", waits().jsonByte.count()));
    if (read == JsonRead::Closed)
        throw std::runtime_error("the link closed before the reply was whole");
    return table;
}

ScpiClient::JsonRead ScpiClient::multi_axis_exchange(const std::string& group_name, size_t axes,
                                                     const request::Ticket* ticket,
                                                     vyrn::vtree& result) {
    vyrn::vtree request;
    request["cmd"] = "get_multiaxes_correction";
    request["answer"] = true;
    request["group_name"] = group_name;
    const std::string text = vyrn::json::to_string(request, false);

    const size_t max_bytes = CorrectionTensorModel::max_download_bytes(axes);
    std::string line;
    result = vyrn::vtree();
    const JsonRead read =
        json_exchange(text, max_bytes,
                      too_long_text(vyrn::format("the table has more than {} nodes",
                                                 CorrectionTensorModel::max_nodes),
                                    max_bytes),
                      ticket, line);
    if (read != JsonRead::Line)
        return read;

    vyrn::println("reply:", line);
    const vyrn::vtree reply = vyrn::json::parse(line);
    if (!succeeded(reply)) {
        vyrn::println("get_multiple_axis_correction_table fault");
        return JsonRead::Line;
    }
    if (const vyrn::vtree* r = reply.member("result"))
        result = *r;
    return JsonRead::Line;
}

vyrn::vtree ScpiClient::read_multiple_axis_correction_table(const std::string& group_name,
                                                            size_t axes,
                                                            const request::Ticket& ticket) {
    vyrn::vtree result;
    const JsonRead read = multi_axis_exchange(group_name, axes, &ticket, result);
    if (read == JsonRead::TimedOut)
        throw std::runtime_error(vyrn::format("no reply within {} ms", waits().jsonByte.count()));
    if (read == JsonRead::Closed)
        throw std::runtime_error("the link closed before the reply was whole");
    return result;
}

std::string ScpiClient::multi_axis_request(const std::string& name, bool enable,
                                           const std::vector<std::vector<double>>& grid,
                                           const quelt::tensor<std::vector<double>>& deltas) {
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
    return vyrn::json::to_string(request, false);
}

void ScpiClient::set_multiple_axis_correction_table(
    const std::string& name, bool enable, const std::vector<std::vector<double>>& grid,
    const quelt::tensor<std::vector<double>>& deltas, const request::Ticket& ticket) {
    send_request(multi_axis_request(name, enable, grid, deltas), &ticket);
}

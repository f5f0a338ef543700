/*
 * Tests for quelt's tensor, which keeps a shared element storage plus a shape, a stride per axis
 * and a storage offset. Indexing, leading-index slices and permutations make views that write
 * through that storage, while clone and resize build new storage. The tests also cover
 * last-axis-first iteration, clear, building from a flat sequence with size and overflow checks,
 * and move assignment. Further cases check unbounded_array, including its cleanup when a copy
 * throws, and grid node lookup with array_view. Each tensor test builds fresh data with
 * numbered234, so no state is shared between test cases.
 */
#include <doctest/doctest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include <quelt/container/array_view.h>
#include <quelt/container/grid.h>
#include <quelt/container/tensor.h>
#include <quelt/container/unbounded_array.h>

using quelt::tensor;
using idx = std::vector<size_t>;
using tuples = std::vector<idx>;

namespace {

// A [2, 3, 4] tensor of single numbers whose storage element k holds {k}.
tensor<std::vector<double>> numbered234() {
    // Every element starts empty, so each storage slot is filled below to make a slot's value
    // equal its storage position, which the address checks rely on.
    tensor<std::vector<double>> t({2, 3, 4});
    for (size_t k = 0; k < t.storage().size(); ++k)
        t.storage()[k] = {double(k)};
    return t;
}

double val(const std::vector<double>& v) {
    // std::vector::at throws on an empty list, so tests that expect a default element check
    // empty() rather than calling val.
    return v.at(0);
}

template <typename T> tuples walk(const tensor<T>& t) {
    tuples out;
    for (auto it = t.begin(); it != t.end(); ++it)
        out.push_back(it.indices());
    return out;
}

} // namespace

TEST_CASE("tensor strides and element addresses") {
    using T = tensor<std::vector<double>>;
    // Strides are built from the last axis: 1, then 4*1 = 4, then 3*4 = 12. An empty shape gives
    // an empty stride.
    CHECK(T::continuougs_stride_for_shape({2, 3, 4}) == idx{12, 4, 1});
    CHECK(T::continuougs_stride_for_shape({5}) == idx{1});
    CHECK(T::continuougs_stride_for_shape({}) == idx{});

    auto t = numbered234();
    CHECK(t.shape_product() == 24);
    CHECK(t._stride == idx{12, 4, 1});
    // Offset is the dot product of indices and strides, so 1*12 + 2*4 + 3*1 = 23.
    CHECK(val(t.at({1, 2, 3})) == 23);
    CHECK(val(t({1, 2, 3})) == 23);
    // Missing trailing indices count as 0.
    CHECK(val(t.at({1})) == 12);

    // shape() is a copy.
    auto s = t.shape();
    // Changing the returned vector must leave the tensor's own shape as it was.
    s[0] = 99;
    CHECK(t.shape() == idx{2, 3, 4});

    // Elements of a fresh tensor are default (empty lists).
    tensor<std::vector<double>> fresh({2, 2});
    for (auto& e : fresh.storage())
        CHECK(e.empty());
}

TEST_CASE("tensor with no axes holds one element and walks nothing") {
    // With no axes the shape product is the empty product 1, so one element exists, but iteration
    // yields no tuple at all.
    tensor<std::vector<double>> t(idx{});
    CHECK(t.storage().size() == 1);
    t.at({}) = {7};
    CHECK(val(t.storage()[0]) == 7);
    CHECK(t.shape_product() == 1);
    CHECK_FALSE(t.begin() != t.end());
    CHECK(walk(t).empty());
}

TEST_CASE("tensor views share storage") {
    auto t = numbered234();

    SUBCASE("one leading index") {
        auto v = t[1];
        CHECK(v.shape() == idx{3, 4});
        CHECK(v._stride == idx{4, 1});
        // Slicing index 1 of the first axis moves the offset by 1*12 and drops that axis with its
        // stride.
        CHECK(v._storview == t._storview + 12);
        CHECK(v._storage.get() == t._storage.get());
    }
    SUBCASE("several leading indices") {
        auto v = t[idx{1, 2}];
        CHECK(v.shape() == idx{4});
        CHECK(v._stride == idx{1});
        // The offset moves by 1*12 + 2*4 = 20, leaving the last axis with stride 1.
        CHECK(v._storview == t._storview + 20);
        v.at({3}) = {-1};
        CHECK(val(t.at({1, 2, 3})) == -1);
    }
    SUBCASE("empty index list is the tensor itself") {
        auto v = t[idx{}];
        CHECK(v._storage.get() == t._storage.get());
        CHECK(v._storview == t._storview);
        CHECK(v.shape() == t.shape());
        CHECK(v._stride == t._stride);
    }
    SUBCASE("permute") {
        auto p = t.permute({2, 0, 1});
        CHECK(p.shape() == idx{4, 2, 3});
        // Permutation reorders shape and stride together without moving data: new axis i takes old
        // axis order[i].
        CHECK(p._stride == idx{1, 12, 4});
        CHECK(p._storview == t._storview);
        // Offset is 3*1 + 1*12 + 2*4 = 23, the same element as t at {1, 2, 3}.
        CHECK(val(p.at({3, 1, 2})) == 23);
        // The correction editor's pattern: permute, then slice the leading
        // axis and write through the two-dimensional view.
        auto slice = p[idx{2}];
        // Fixing the leading index to 2 adds 2*1 to the offset, leaving shape {2, 3} with strides
        // {12, 4}.
        CHECK(slice.shape() == idx{2, 3});
        slice.at({1, 0}) = {-5};
        // The write lands at 2 + 1*12 + 0*4 = 14, which is t at {1, 0, 2}.
        CHECK(val(t.at({1, 0, 2})) == -5);
    }
    SUBCASE("copy is shallow") {
        tensor<std::vector<double>> c(t);
        c.at({0, 0, 1}) = {42};
        CHECK(val(t.at({0, 0, 1})) == 42);
    }
}

TEST_CASE("tensor clone owns its elements, whatever the source views") {
    struct Row {
        const char* what;
        std::function<tensor<std::vector<double>>(const tensor<std::vector<double>>&)> view;
    };
    using T = tensor<std::vector<double>>;
    const Row rows[] = {
        {"the whole tensor", [](const T& t) { return t; }},
        {"a leading index", [](const T& t) { return t[1]; }},
        {"one element, no axes left",
         [](const T& t) {
             return t[idx{1, 2, 3}];
         }},
        {"a permutation",
         [](const T& t) {
             return t.permute({2, 0, 1});
         }},
        {"a slice of a permutation",
         [](const T& t) {
             // permute({1, 2, 0}) gives shape {3, 4, 2} with strides {4, 1, 12}, and index 2 moves
             // the offset by 8, so the clone must gather elements that are not contiguous.
             return t.permute({1, 2, 0})[idx{2}];
         }},
    };
    for (const Row& r : rows) {
        CAPTURE(r.what);
        auto source = numbered234();
        const T view = r.view(source);
        const T c = view.clone();
        CHECK(c.shape() == view.shape());
        // A clone is always contiguous, whatever strides its source view had.
        CHECK(c._stride == T::continuougs_stride_for_shape(view.shape()));
        CHECK(c._storage.get() != source._storage.get());
        CHECK(c._storview == c._storage->data());
        CHECK(c.storage().size() == T::checked_shape_product(view.shape()));
        std::vector<double> expected;
        // A view with no axes is walked as nothing, so its single element is read directly with an
        // empty index.
        if (view.shape().empty())
            expected.push_back(val(view.at({})));
        for (auto& e : view)
            expected.push_back(val(e));
        // In the view's own index order, as its walk shows them.
        std::vector<double> seen;
        for (const auto& e : c.storage())
            seen.push_back(val(e));
        CHECK(seen == expected);

        // Edits of the source, in place or by a new list moved in, and the
        // source gone altogether: the clone holds what it was given.
        for (auto& e : source.storage())
            e.assign(3, -1.0);
        source.at({1, 2, 3}) = std::vector<double>{7, 8};
        // Clearing and reassigning the source drops its storage, which would empty the clone too
        // if the two shared it.
        source.clear();
        source = T();
        seen.clear();
        for (const auto& e : c.storage())
            seen.push_back(val(e));
        CHECK(seen == expected);
    }
}

TEST_CASE("tensor clone of a tensor without elements") {
    using T = tensor<std::vector<double>>;
    const T none;
    // A default tensor has no storage, and its clone keeps it that way.
    CHECK(none.clone()._storage.get() == nullptr);

    T zero({2, 0, 3});
    const T z = zero.clone();
    CHECK(z.shape() == idx{2, 0, 3});
    CHECK(z._storage.get() != zero._storage.get());
    CHECK(z.storage().size() == 0);
    // A zero-length axis gives zero elements while the clone still keeps the full shape.
    CHECK(z.begin() == z.end());

    T cleared({2, 2});
    cleared.clear();
    const T cl = cleared.clone();
    CHECK(cl.shape().empty());
    CHECK(cl._storage.get() != cleared._storage.get());
    CHECK(cl.storage().size() == 0);
    // After clear the tensor has no shape and no offset pointer, and the clone copies that state.
    CHECK(cl._storview == nullptr);
}

TEST_CASE("tensor iteration runs the last axis fastest") {
    tensor<std::vector<double>> t({2, 3});
    CHECK(walk(t) == tuples{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}});

    // Over a view the walk follows the view's own axes.
    auto numbered = numbered234();
    // permute({1, 0, 2}) gives strides {4, 12, 1}, and index 0 leaves shape {2, 4} with strides
    // {12, 1}, so the walk reads 0..3 and then 12..15.
    auto p = numbered.permute({1, 0, 2})[idx{0}];
    std::vector<double> seen;
    for (auto& e : p)
        seen.push_back(val(e));
    CHECK(seen == std::vector<double>{0, 1, 2, 3, 12, 13, 14, 15});

    // Post-increment returns the position before the step.
    auto it = t.begin();
    auto before = it++;
    CHECK(before.indices() == idx{0, 0});
    CHECK(it.indices() == idx{0, 1});

    // Iterators over different tensors at the same tuple differ.
    tensor<std::vector<double>> other({2, 3});
    // Iterator equality compares the tensor as well as the position.
    CHECK(t.begin() != other.begin());
}

TEST_CASE("tensor with an axis of length 0 walks nothing") {
    for (const idx& shape : {idx{0}, idx{2, 0}, idx{0, 3}, idx{2, 0, 3}}) {
        CAPTURE(shape.size());
        tensor<std::vector<double>> t(shape);
        CHECK(t.storage().size() == 0);
        CHECK_FALSE(t.begin() != t.end());
        CHECK(walk(t).empty());
        // Resizing such a tensor (an empty grid axis) copies nothing.
        auto r = t.resize({2, 2});
        for (auto& e : r.storage())
            CHECK(e.empty());
    }
}

TEST_CASE("tensor has_indices") {
    tensor<std::vector<double>> t({2, 3});
    CHECK(t.has_indices({1, 2}));
    CHECK(t.has_indices({0, 0}));
    // The tuple must match the rank exactly, and each index must be below its axis length.
    CHECK_FALSE(t.has_indices({2, 0}));
    CHECK_FALSE(t.has_indices({0, 3}));
    CHECK_FALSE(t.has_indices({1}));
    CHECK_FALSE(t.has_indices({1, 1, 0}));
}

TEST_CASE("tensor resize keeps the common indices") {
    tensor<std::vector<double>> t({2, 2});
    t.at({0, 0}) = {1};
    t.at({0, 1}) = {2};
    t.at({1, 0}) = {3};
    t.at({1, 1}) = {4};

    // Only tuples valid in both shapes are copied: (0,0) and (1,0). (2,0) is new and stays empty.
    auto r = t.resize({3, 1});
    CHECK(r.shape() == idx{3, 1});
    CHECK(r._storage.get() != t._storage.get());
    CHECK(val(r.at({0, 0})) == 1);
    CHECK(val(r.at({1, 0})) == 3);
    CHECK(r.at({2, 0}).empty());
    // The source is unchanged.
    CHECK(val(t.at({1, 1})) == 4);
    // The copies are independent of the source.
    t.at({0, 0}) = {9};
    CHECK(val(r.at({0, 0})) == 1);

    auto grown = t.resize({2, 3});
    CHECK(val(grown.at({1, 1})) == 4);
    CHECK(grown.at({1, 2}).empty());

    // When the rank changes no tuple is shared, so nothing is copied.
    auto other_rank = t.resize({2, 2, 2});
    for (auto& e : other_rank.storage())
        CHECK(e.empty());
}

TEST_CASE("tensor clear") {
    tensor<std::vector<double>> t({2, 2});
    t.at({1, 1}) = {5};
    tensor<std::vector<double>> sharer(t);
    t.clear();
    CHECK(t.shape().empty());
    CHECK(t.storage().size() == 0);
    // clear empties the shared storage itself, so a shallow copy sees it empty too.
    CHECK(sharer.storage().size() == 0);
    CHECK_FALSE(t.begin() != t.end());

    auto r = t.resize({2, 3});
    CHECK(r.storage().size() == 6);
    for (auto& e : r.storage())
        CHECK(e.empty());

    // The editor's pattern: assign the fresh tensor over the cleared one.
    t = t.resize({1});
    CHECK(t.shape() == idx{1});
    CHECK(t.at({0}).empty());

    // Clearing a default tensor is harmless.
    tensor<std::vector<double>> d;
    d.clear();
    CHECK(d.shape().empty());
}

TEST_CASE("tensor from data") {
    std::vector<std::vector<double>> data{{1, 2}, {3}, {4, 5, 6}};
    tensor<std::vector<double>> t(data, {3});
    CHECK(t.storage().size() == 3);
    CHECK(t.at({1}) == std::vector<double>{3});
    data[1] = {0};
    // The constructor copies the given data, so later changes to the vector do not reach the
    // tensor.
    CHECK(t.at({1}) == std::vector<double>{3});

    // Round trip through shape and storage sequence, as the controller link
    // serialises a table.
    auto src = numbered234();
    std::vector<std::vector<double>> seq(src.storage().begin(), src.storage().end());
    tensor<std::vector<double>> back(seq, src.shape());
    CHECK(val(back.at({1, 2, 3})) == 23);

    // A reply whose data does not fill the shape is refused.
    CHECK_THROWS_AS(tensor<std::vector<double>>(data, {2, 2}), std::runtime_error);
    CHECK_THROWS_AS(tensor<std::vector<double>>(data, {2}), std::runtime_error);
}

TEST_CASE("tensor shapes whose element count overflows are refused") {
    // half*half is 2 to the power of the word size, and top*2 is the same, so both overflow. For
    // {3, top/2, 2}, multiplying in either order passes the limit at the last step.
    const size_t half = size_t(1) << (sizeof(size_t) * 4);
    const size_t top = size_t(1) << (sizeof(size_t) * 8 - 1);
    const std::vector<std::vector<size_t>> shapes = {
        {half, half}, {top, 2}, {2, top}, {3, top / 2, 2}, {SIZE_MAX, SIZE_MAX}};
    const std::vector<std::vector<double>> none;
    for (const auto& shape : shapes) {
        CAPTURE(shape.size());
        CAPTURE(shape[0]);
        CHECK_THROWS_AS(tensor<std::vector<double>>(none, shape), std::overflow_error);
        CHECK_THROWS_AS(tensor<std::vector<double>>{shape}, std::overflow_error);
    }
    // A zero length empties the tensor however long the other axes are.
    tensor<std::vector<double>> empty(none, {top, 0, 4});
    CHECK(empty.begin() == empty.end());
}

TEST_CASE("tensor move assignment takes the other's storage") {
    tensor<std::vector<double>> a({2});
    tensor<std::vector<double>> b({3});
    auto* storage = b._storage.get();
    a = std::move(b);
    CHECK(a._storage.get() == storage);
    CHECK(a.shape() == idx{3});
}

TEST_CASE("unbounded_array") {
    quelt::unbounded_array<std::vector<double>> a(3);
    CHECK(a.size() == 3);
    a.fill({1.5});
    for (auto& e : a)
        CHECK(e == std::vector<double>{1.5});
    CHECK(a.end() - a.begin() == 3);
    a.clear();
    CHECK(a.size() == 0);
    // After clear the buffer is released and data() reports null.
    CHECK(a.data() == nullptr);

    const double src[] = {1, 2, 3};
    quelt::unbounded_array<double> b(src, 3);
    CHECK(b[2] == 3);
}

namespace {

// Counts live instances; a copy throws once `copies_left` reaches 0.
struct counted {
    static int live;
    static int copies_left;
    counted() { ++live; }
    counted(const counted&) {
        // Post-decrement lets exactly copies_left copies succeed. The next copy throws and leaves
        // live unchanged.
        if (copies_left-- == 0)
            throw std::runtime_error("copy");
        ++live;
    }
    ~counted() { --live; }
};
int counted::live = 0;
int counted::copies_left = 0;

} // namespace

TEST_CASE("unbounded_array destroys what it built when an element throws") {
    const counted src[3];
    REQUIRE(counted::live == 3);
    // Two copies succeed and the third throws, so the array must destroy the two it built to bring
    // live back to 3.
    counted::copies_left = 2;
    CHECK_THROWS_AS(quelt::unbounded_array<counted>(src, 3), std::runtime_error);
    CHECK(counted::live == 3);
    counted::copies_left = 3;
    {
        quelt::unbounded_array<counted> copy(src, 3);
        CHECK(counted::live == 6);
    }
    // Leaving the scope destroys all three copies.
    CHECK(counted::live == 3);
}

TEST_CASE("grid node coordinates") {
    quelt::grid<double> g;
    g = std::vector<std::vector<double>>{{10, 20, 30}, {1, 2}};
    CHECK(g.size() == 2);
    CHECK(g[1] == std::vector<double>{1, 2});
    // Each index picks a node along its own axis: 30 from the first axis and 1 from the second.
    CHECK(g[idx{2, 0}] == std::vector<double>{30, 1});

    quelt::grid<double> copy(g);
    CHECK(copy[idx{0, 1}] == std::vector<double>{10, 2});

    // The editor looks nodes up with the index tuple of a table walk.
    tensor<std::vector<double>> coords({3, 2});
    for (auto it = coords.begin(); it != coords.end(); ++it)
        *it = g[it.indices()];
    CHECK(coords.at({1, 1}) == std::vector<double>{20, 2});

    // A lookup that does not fit the grid is an error, not an overrun.
    CHECK_THROWS_AS((g[idx{1}]), std::runtime_error);
    // Too few or too many indices for the grid's two axes are refused.
    CHECK_THROWS_AS((g[idx{0, 0, 0}]), std::runtime_error);
    // 3 is past the first axis (length 3), and 2 is past the second (length 2).
    CHECK_THROWS_AS((g[idx{3, 0}]), std::runtime_error);
    CHECK_THROWS_AS((g[idx{0, 2}]), std::runtime_error);

    std::vector<size_t> v{4, 5};
    quelt::array_view<size_t> view(v);
    CHECK(view.size() == 2);
    // The view writes straight into the vector it wraps.
    view[1] = 6;
    CHECK(v[1] == 6);
}

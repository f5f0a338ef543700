/*
 * Tests of the translation classes. Translate maps whole texts through a fixed dictionary. The
 * process-wide Translator registry keeps translators by language code and answers through the one
 * chosen by setLanguage. dict builds a one-entry Translate, and restore_language resets the
 * language when a test ends, so later tests see the registry as they found it. The last case reads
 * from one thread while another switches languages and replaces a translator.
 */
#include <doctest/doctest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <vyrn/translator.h>

namespace {

std::unique_ptr<vyrn::ITranslate> dict(const std::string& from, const std::string& to) {
    return std::make_unique<vyrn::Translate>(
        std::unordered_map<std::string, std::string>{{from, to}});
}

// The registry is process-wide: leave it as the tests found it.
struct restore_language {
    ~restore_language() { vyrn::Translator::instance().setLanguage(""); }
};

} // namespace

TEST_CASE("Translate maps whole texts and passes the rest through") {
    vyrn::Translate t(std::unordered_map<std::string, std::string>{{"Yes", "Da"}});
    CHECK(t.translate("Yes") == "Da");
    // Only exact matches translate: "Yes " with a trailing blank comes back as given, and so does
    // the empty text.
    CHECK(t.translate("Yes ") == "Yes ");
    CHECK(t.translate("") == "");
}

TEST_CASE("Translator follows the current language") {
    restore_language guard;
    auto& reg = vyrn::Translator::instance();
    // addTranslate takes ownership of the unique_ptr under the code "xx".
    reg.addTranslate("xx", dict("hello", "privet"));
    reg.setLanguage("xx");
    CHECK(reg.translate("hello") == "privet");
    CHECK(reg.translate("other") == "other");

    // Replacing under the same code destroys the old translator.
    reg.addTranslate("xx", dict("hello", "zdravstvuy"));
    CHECK(reg.translate("hello") == "zdravstvuy");

    reg.setLanguage("no-such-language");
    // A code with no registered translator leaves texts untranslated.
    CHECK(reg.translate("hello") == "hello");
}

TEST_CASE("Translator is safe to read while another thread changes it") {
    restore_language guard;
    auto& reg = vyrn::Translator::instance();
    reg.addTranslate("t1", dict("key", "one"));
    reg.addTranslate("t2", dict("key", "two"));
    reg.setLanguage("t1");

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop) {
            std::string s = reg.translate("key");
            // Each read must give one of the four texts the writer side can produce at some
            // moment.
            if (s != "one" && s != "two" && s != "key" && s != "three")
                ++bad;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        // The language cycles through t1, t2 and an unregistered code. Every hundredth step
        // replaces t2, with "three" on steps 0, 200, 400 and so on, and "two" otherwise.
        reg.setLanguage(i % 3 == 0 ? "t1" : i % 3 == 1 ? "t2" : "none");
        if (i % 100 == 0)
            reg.addTranslate("t2", dict("key", i % 200 ? "two" : "three"));
    }
    stop = true;
    reader.join();
    CHECK(bad == 0);
}

// Process-wide registry of plain-text translators, keyed by language code.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vyrn {

class ITranslate {
public:
    virtual ~ITranslate() = default;
    virtual std::string translate(const std::string& text) = 0;
};

// A translator backed by a dictionary of whole source texts.
class Translate : public ITranslate {
public:
    explicit Translate(const std::unordered_map<std::string, std::string>& map)
        : translations(map) {}
    ~Translate() override = default;

    // The mapped text, or the text itself when it has no entry.
    std::string translate(const std::string& text) override;

private:
    std::unordered_map<std::string, std::string> translations;
};

// Worker threads translate while the GUI thread may switch the language or
// register a translator, so every access goes through one mutex.
class Translator {
public:
    static Translator& instance();

    // Takes ownership; a translator already stored under lang is replaced.
    void addTranslate(const std::string& lang, std::unique_ptr<ITranslate> tr);
    void setLanguage(const std::string& lang);
    // The current language's translation, or the text itself when no
    // translator is stored under the current language.
    std::string translate(const std::string& text);

    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

private:
    Translator() = default;

    std::mutex mtx;
    std::unordered_map<std::string, std::unique_ptr<ITranslate>> translates;
    std::string currentLanguage;
};

} // namespace vyrn

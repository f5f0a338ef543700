#include "translator.h"

namespace vyrn {

std::string Translate::translate(const std::string& text) {
    auto it = translations.find(text);
    return it != translations.end() ? it->second : text;
}

Translator& Translator::instance() {
    static Translator registry;
    return registry;
}

void Translator::addTranslate(const std::string& lang, std::unique_ptr<ITranslate> tr) {
    std::unique_ptr<ITranslate> old;
    {
        std::lock_guard<std::mutex> lock(mtx);
        auto& slot = translates[lang];
        old = std::move(slot);
        slot = std::move(tr);
    }
    // The replaced translator is destroyed outside the lock.
}

void Translator::setLanguage(const std::string& lang) {
    std::lock_guard<std::mutex> lock(mtx);
    currentLanguage = lang;
}

std::string Translator::translate(const std::string& text) {
    // Held across the delegate call: a translator replaced meanwhile must not
    // be destroyed while it is still translating.
    std::lock_guard<std::mutex> lock(mtx);
    auto it = translates.find(currentLanguage);
    if (it == translates.end() || !it->second)
        return text;
    return it->second->translate(text);
}

} // namespace vyrn

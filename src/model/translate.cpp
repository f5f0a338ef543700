#include "translate.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include <vyrn/translator.h>

// The Russian dictionary of the plain-text translator, made before main runs
// and handed over to the registry by init_translators.
std::unique_ptr<vyrn::ITranslate> ruTranslate =
    std::make_unique<vyrn::Translate>(std::unordered_map<std::string, std::string>{
        {"Archieve verification...", "Верификация архива..."},
    });

void init_translators() {
    if (ruTranslate)
        vyrn::Translator::instance().addTranslate("ru", std::move(ruTranslate));
}

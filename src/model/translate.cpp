#include "translate.h"

void init_translators() {}

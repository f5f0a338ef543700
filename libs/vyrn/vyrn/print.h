// Printing and {} formatting in one include.
#pragma once

#include <vyrn/print/print.h>

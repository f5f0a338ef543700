// Printing and {} formatting in one include.
#pragma once

#include <vyrn/fprint/fprint.h>
#include <vyrn/print/print.h>

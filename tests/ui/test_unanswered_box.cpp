// The test programs' guard against a box nobody answers.
#include <doctest/doctest.h>

#include <QMessageBox>

// Passes only because the guard fails it (and closes the box): without the
// guard the case would hang in the box until CTest's time-out.
TEST_CASE("a box nobody answers fails its case at once, naming it" * doctest::should_fail()) {
    QMessageBox::critical(nullptr, "Unanswered", "nobody answers this box");
}

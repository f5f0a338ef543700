#include "vyrn/io/stream.h"

namespace vyrn {

// Constructed in this order and destroyed in reverse; none closes its FILE.
buffered_file cout(stdout);
buffered_file cerr(stderr);
buffered_file cin(stdin);

ostream* current_ostream = &cout;
istream* current_istream = &cin;

} // namespace vyrn

// The stabiliser's application object.
#include "stabilizer/app/win32/stabilizer_app.h"

namespace {

stabilizer::CStabilizerApp theApp;

}  // namespace

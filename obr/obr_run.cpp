#include "obr/obr_run.h"

ObrResult run_obr(const ObrSettings& settings, ObrProgress&) {
    ObrResult result;
    result.message = settings.input + ": the word extractor is not built yet";
    return result;
}

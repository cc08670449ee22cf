/*
 * Converts byte-string descriptions to Text for the automation errors it throws, and opens
 * archives for reading through the session.
 */
#include "operations/operation.h"

#include <string>

#include "control/control_errors.h"
#include "platform/component_name.h"
#include "platform/platform.h"

namespace kolvane {

void RaiseError(Scode code, const char* description, int systemError) {
  throw AutomationError(code, platform::AnsiToText(description),
                        platform::AnsiToText(platform::ComponentName()), systemError);
}

void OpenArchive(Session& session, const Text& file) {
  if (session.Reader() != nullptr) session.Close();
  // The previous archive is already closed here, so a refused path leaves nothing open for
  // reading.
  if (file.find(u'\0') != Text::npos) RaiseError(ErrorCouldNotOpenZip, TextPathWithNul);
  if (!session.Open(platform::TextToAnsi(file)))
    RaiseError(ErrorCouldNotOpenZip, TextCouldNotOpenZip);
}

}  // namespace kolvane

#pragma once

#include "Desk.h"

namespace quendrel {

class TForm1;

// The Desk of the real window: its message box, open dialog and output
// folder box.
class QtDesk : public Desk {
public:
    explicit QtDesk(TForm1& form);

    void showMessage(const std::string& text) override;
    std::optional<std::vector<std::string>> chooseFiles(const std::string& filter) override;
    std::string outputFolderText() override;

private:
    TForm1& m_form;
};

} // namespace quendrel

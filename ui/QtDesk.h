#pragma once

#include "Desk.h"

namespace quendrel {

class TForm1;

// The Desk of the real window: its message box, status line, open dialog,
// output folder box and pages.
class QtDesk : public Desk {
public:
    explicit QtDesk(TForm1& form);

    void showMessage(const std::string& text) override;
    void setStatus(const std::string& text) override;
    std::optional<std::vector<std::string>> chooseFiles(const std::string& filter) override;
    std::string outputFolderText() override;
    bool extractionPageShowing() override;

private:
    TForm1& m_form;
};

} // namespace quendrel

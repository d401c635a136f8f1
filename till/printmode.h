#pragma once

// The print modes of tiskuct. The numbers are the ones the trader's documentation uses for them.
enum class PrintMode {
    PanePreview = 1,   // prepare and show in the preview pane
    WindowPreview = 2, // prepare and show in the preview window (and the pane)
    DialogPrint = 3,   // print the pages last prepared through the printer dialog
    DirectPrint = 4    // prepare and print without a dialog
};

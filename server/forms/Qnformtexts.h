#pragma once
// The codes the windows raise and the fixed texts they show.

namespace formtext {

// A setting the windows read as an integer holds something else (parameter:
// the setting's section and key).
inline constexpr char kSettingNotInteger[] = "ED10501";

}  // namespace formtext

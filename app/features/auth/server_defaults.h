#pragma once

// The addresses the sign-in screen and the start-up routine share.
namespace server_defaults {

// The hosted server a new installation signs in to.
inline constexpr auto defaultServerUrl = "https://app.marrowby.app";
// The example shown as the server field's hint and in its error line; under a
// domain reserved for documentation.
inline constexpr auto sampleServerUrl = "https://scheduler.example.com";
// The product website behind the legal links, and the label of its home link.
inline constexpr auto websiteUrl = "https://marrowby.app";
inline constexpr auto websiteLabel = "marrowby.app";

}  // namespace server_defaults

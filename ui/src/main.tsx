import { ChakraProvider, ColorModeScript } from "@chakra-ui/react";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { platform } from "./platform";
import { publishPlatform } from "./platform/publish";
import { loadServiceAddresses } from "./services/serviceAddresses";
import { keepApiKeyInSecretStore } from "./services/transcriptionSettings";
import { App } from "./window/App";
import "./window/fonts";
import { theme } from "./window/theme";
import { connectWindowHost } from "./window/windowHost";

publishPlatform(platform);

async function start(container: HTMLElement) {
  const host = await connectWindowHost(platform);
  await loadServiceAddresses(platform.host?.serviceAddresses);
  if (host.secrets) await keepApiKeyInSecretStore(host.secrets);
  createRoot(container).render(
    <StrictMode>
      <ColorModeScript initialColorMode="dark" />
      <ChakraProvider theme={theme} toastOptions={{ defaultOptions: { position: "bottom" } }}>
        <App host={host} />
      </ChakraProvider>
    </StrictMode>,
  );
}

const container = document.getElementById("root");
if (container) void start(container);

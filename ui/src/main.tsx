import { ChakraProvider, ColorModeScript } from "@chakra-ui/react";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { createAppServices } from "./appServices";
import { platform } from "./platform";
import { publishPlatform } from "./platform/publish";
import { App } from "./window/App";
import "./window/fonts.css";
import { ServicesContext } from "./window/services";
import { notifyAnywhere } from "./window/notify";
import { guardPastes } from "./window/pasteGuard";
import { restoredNotice } from "./window/restoredNotice";
import { theme } from "./window/theme";
import { TOAST_POSITION } from "./window/toastShowing";

publishPlatform(platform);
guardPastes(document, notifyAnywhere);

async function start(container: HTMLElement) {
  const services = await createAppServices(platform);
  createRoot(container).render(
    <StrictMode>
      <ColorModeScript initialColorMode="dark" />
      <ChakraProvider theme={theme} toastOptions={{ defaultOptions: { position: TOAST_POSITION } }}>
        <ServicesContext.Provider value={services}>
          <App />
        </ServicesContext.Provider>
      </ChakraProvider>
    </StrictMode>,
  );
  const notice = restoredNotice(window.location.search);
  if (notice !== null) {
    notifyAnywhere(notice);
    window.history.replaceState(null, "", window.location.pathname);
  }
}

const container = document.getElementById("root");
if (container) void start(container);

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

// Placeholder screen until the main window arrives.
function App() {
  return <h1>Orvane</h1>;
}

const container = document.getElementById("root");
if (container) {
  createRoot(container).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

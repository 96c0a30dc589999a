import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "virtual:design-tokens.css";
import "./theme/fonts.css";
import "./theme/styles/index.css";

function App() {
  return <main className="boot">Orvu</main>;
}

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

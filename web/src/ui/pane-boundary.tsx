// A root error boundary for one pane of the window: a failure while the pane renders (one
// note's summary, one note's editor) shows the pane's own fallback with "Try again" instead of
// taking the whole window down, and is written to the console.
import { Component, type ReactNode } from "react";

export interface PaneBoundaryProps {
  /** What the pane is, for the console line ("the note list"). */
  what: string;
  /** The pane's fallback, given the action that renders the pane again. */
  fallback: (retry: () => void) => ReactNode;
  /** A change of this value (another note chosen) renders the pane again by itself. */
  resetKey?: unknown;
  children: ReactNode;
}

interface PaneBoundaryState {
  failed: boolean;
  resetKey: unknown;
}

export class PaneBoundary extends Component<PaneBoundaryProps, PaneBoundaryState> {
  state: PaneBoundaryState = { failed: false, resetKey: this.props.resetKey };

  static getDerivedStateFromError(): Partial<PaneBoundaryState> {
    return { failed: true };
  }

  static getDerivedStateFromProps(props: PaneBoundaryProps, state: PaneBoundaryState): Partial<PaneBoundaryState> | null {
    if (Object.is(props.resetKey, state.resetKey)) return null;
    return { failed: false, resetKey: props.resetKey };
  }

  componentDidCatch(error: unknown, info: { componentStack?: string | null }): void {
    console.error(`${this.props.what} failed`, error, info.componentStack ?? "");
  }

  private readonly retry = () => this.setState({ failed: false });

  render(): ReactNode {
    return this.state.failed ? this.props.fallback(this.retry) : this.props.children;
  }
}

/** The fallback body every pane shows: a sentence and "Try again". */
export function PaneFailure({ text, retry }: { text: string; retry: () => void }) {
  return (
    <div className="empty pane-failure" role="alert">
      <p>{text}</p>
      <button type="button" className="btn" onClick={retry}>
        Try again
      </button>
    </div>
  );
}

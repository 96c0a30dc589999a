// A comment's body with each mention of a known person shown as a highlighted "@name".
import type { Person } from "../../api/contract.ts";
import { mentionPieces } from "./comment-rules.ts";

export interface MentionTextProps {
  readonly text: string;
  readonly mentions: readonly Person[];
}

export function MentionText({ text, mentions }: MentionTextProps) {
  if (mentions.length === 0) return <>{text}</>;
  return (
    <>
      {mentionPieces(text, mentions).map((piece, index) =>
        piece.mention ? (
          <span key={index} className="at">
            {piece.text}
          </span>
        ) : (
          piece.text
        ),
      )}
    </>
  );
}
